# Sourced by the service benchmarks: the reference service (seeded with `--seed scale`, or as a
# benchmark asks) and the Beast hello-world beside it, signed in as the demo owner, plus wrk
# helpers. A seeded database
# is kept under the build folder for the day (its bookings are relative to the day of seeding),
# so the benchmarks of one run seed each size once.
set -euo pipefail
build=$(realpath "${1:-build}")
clinic=0b7f3c1e-5a2d-4e8f-9c61-3d2a7e4b1f0a

command -v wrk >/dev/null || { echo "wrk is not installed (scripts/deps.sh installs it)"; exit 1; }
cmake --build "$build" --target ternova-service ternova_service_hello >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The port a server printed when it started listening (seeding comes first).
port_of() {
  local log=$1 port
  for _ in $(seq 18000); do
    port=$(grep -m1 'listening on' "$log" | grep -oE '[0-9]+( |$)' | tail -n1 | tr -d ' ' || true)
    [ -n "$port" ] && { echo "$port"; return; }
    sleep 0.1
  done
  echo "server did not start: $(cat "$log")" >&2
  exit 1
}

# Starts the service with the given flags and signs the demo owner in; sets $base and $access.
launch_service() {
  local log=$1 id_token
  shift
  # No reminder pass unless a benchmark asks for one (bench/reminders.sh): a start-up pass would
  # both change the kept database and run beside the measured requests.
  "$build/bin/ternova-service" --port 0 --dev-identity --web-client-id bench-web.apps.local --reminder-interval 0 \
    "$@" >"$log" 2>&1 &
  service_pid=$!
  pids+=($service_pid)
  base="http://127.0.0.1:$(port_of "$log")"
  id_token=$(curl -sf -X POST "$base/gsi/credential" -H 'content-type: application/json' \
    -d '{"email":"owner@demo.test","client_id":"bench-web.apps.local"}' | sed -E 's/.*"credential":"([^"]+)".*/\1/')
  access=$(curl -sf -X POST "$base/api/v1/auth/google" -H 'content-type: application/json' \
    -d "{\"idToken\":\"$id_token\"}" | sed -E 's/.*"accessToken":"([^"]+)".*/\1/')
}

# Starts the service with a scale clinic of `customers` customers (about ten bookings each);
# sets $base, $access and $seed_seconds (seeding, when needed, and start-up).
start_service() {
  local customers=$1 data="$build/bench-data/scale-$1-$(date +%F)" started
  mkdir -p "$build/bench-data"
  find "$build/bench-data" -mindepth 1 -maxdepth 1 -name "scale-$customers-*" ! -path "$data" -exec rm -rf {} +
  started=$(date +%s.%N)
  launch_service "$work/service-$customers.log" --data "$data" --seed scale --scale-customers "$customers"
  seed_seconds=$(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
}

# Stops the service start_service (or launch_service) started last.
stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
}

# Starts the hello-world; sets $hello.
start_hello() {
  "$build/bin/ternova_service_hello" 0 >"$work/hello.log" 2>&1 &
  pids+=($!)
  hello="http://127.0.0.1:$(port_of "$work/hello.log")/"
}

to_ms() {
  awk '{ v=$1; if (v ~ /us$/) { sub(/us$/,"",v); print v/1000 } else if (v ~ /ms$/) { sub(/ms$/,"",v); print v } else if (v ~ /s$/) { sub(/s$/,"",v); print v*1000 } }'
}

# "req/s p99-ms errors max-ms" of one wrk run at `conns` connections over the remaining arguments.
measure() {
  local conns=$1 out
  shift
  out=$(wrk -t"$([ "$conns" -gt 1 ] && echo 2 || echo 1)" -c"$conns" -d"${BENCH_DURATION:-8s}" --latency "$@")
  printf '%s %s %s %s\n' "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" \
    "$(awk '$1 == "99%" {print $2}' <<<"$out" | to_ms)" \
    "$(grep -cE 'Non-2xx|Socket errors' <<<"$out" || true)" \
    "$(awk '$1 == "Latency" {print $4}' <<<"$out" | to_ms)"
}

# "p99-ms non-2xx" of one single-client wrk run over the arguments.
p99() {
  local out
  out=$(wrk -t1 -c1 -d"${BENCH_DURATION:-5s}" --latency "$@")
  printf '%s %s\n' "$(awk '$1 == "99%" {print $2}' <<<"$out" | to_ms)" "$(awk '/Non-2xx/ {print $NF}' <<<"$out")"
}

# Milliseconds of one request, signed in at the scale clinic.
once() {
  curl -s -o /dev/null -w '%{time_total}' "$base$1" -H "Authorization: Bearer $access" -H "X-Provider-Id: $clinic" |
    awk '{ printf "%.2f", $1 * 1000 }'
}

# measure, signed in at the scale clinic, for a path of the service.
get() { local conns=$1; measure "$conns" -H "Authorization: Bearer $access" -H "X-Provider-Id: $clinic" "$base$2"; }

# Waits (up to 30 s) until the service answers a path quickly again: after a loaded run it is
# still working through requests that wrk gave up on, which would land in the next run's tail.
settle() {
  local t
  for _ in $(seq 1 60); do
    t=$(curl -s -o /dev/null -w '%{time_total}' "$base$1" -H "Authorization: Bearer $access" -H "X-Provider-Id: $clinic")
    awk -v t="$t" 'BEGIN { exit !(t < 0.05) }' && return
    sleep 0.5
  done
}

# The totalElements of a paged answer, "?" when there is none.
count_of() {
  curl -sf "$base$1" -H "Authorization: Bearer $access" -H "X-Provider-Id: $clinic" |
    python3 -c 'import json,sys; print(json.load(sys.stdin).get("totalElements", "?"))' 2>/dev/null || echo "?"
}
