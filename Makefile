# Ternova: desktop shell, portal and reference clinic service.
# `make run` and `make test` do all set-up themselves on a fresh Debian machine.

BUILD      ?= build
PROFILE    ?= demo
CMAKE_ARGS ?=

.PHONY: all deps portal build run test bench dev fmt lint sanitize fuzz clean

all: build

deps:
	@scripts/deps.sh

portal: deps
	cd portal && TERNOVA_PROFILE=$(PROFILE) npm run --silent build -- --outDir $(abspath $(BUILD))/portal

# Configured on every build: the profile is kept in CMake's cache, and a build folder made with
# one profile must not keep embedding its sign-in settings after PROFILE names another.
build: portal
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERNOVA_PROFILE=$(PROFILE) $(CMAKE_ARGS)
	cmake --build $(BUILD)

run: build
	scripts/run.sh $(BUILD)

test: build
	scripts/test.sh $(BUILD)

bench: build
	scripts/bench.sh $(BUILD)

# Vite's dev server on port 3002 and a shell built to load from it.
dev: deps
	cmake -S . -B $(BUILD)-dev -G Ninja -DTERNOVA_DEV_SERVER=ON -DTERNOVA_PROFILE=$(PROFILE)
	cmake --build $(BUILD)-dev
	scripts/dev.sh $(BUILD) $(BUILD)-dev

# C++ unit tests under AddressSanitizer and UBSan.
sanitize: portal
	cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTERNOVA_SANITIZE=ON -DTERNOVA_PORTAL_DIR=$(abspath $(BUILD))/portal
	cmake --build $(BUILD)-asan
	ASAN_OPTIONS=detect_leaks=0 xvfb-run -a ctest --test-dir $(BUILD)-asan --output-on-failure -LE e2e

# The parsers of outside input under libFuzzer (clang), a minute each.
FUZZ_SECONDS ?= 60
fuzz: build
	cmake --build $(BUILD) --target ternova_multipart_fuzz ternova_stomp_frame_fuzz
	$(BUILD)/bin/ternova_multipart_fuzz -max_total_time=$(FUZZ_SECONDS)
	$(BUILD)/bin/ternova_stomp_frame_fuzz -max_total_time=$(FUZZ_SECONDS)

fmt:
	find shell server bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

lint:
	cd portal && npm run --silent api-types && npx vue-tsc --noEmit
	find shell server -name '*.cpp' | xargs clang-tidy -p $(BUILD) --quiet

clean:
	rm -rf $(BUILD) $(BUILD)-dev $(BUILD)-asan
