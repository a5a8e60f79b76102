#!/usr/bin/env bash
# Runs every suite (C++ unit and shell tests under Xvfb, portal unit tests, end-to-end
# scenarios against a freshly seeded reference service) and ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
results="$build/test-results"
rm -rf "$results" && mkdir -p "$results"
export TERNOVA_BUILD="$build"

echo "== C++ tests (ctest)"
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir "$build" --timeout 300 --output-on-failure --output-junit "$results/ctest.xml"

echo "== Portal unit tests (vitest)"
(cd portal && npx vitest run --reporter=default --reporter=json \
  --outputFile.json="$results/vitest-unit.json")

echo "== End-to-end scenarios (vitest + Chromium)"
# The scenarios share the demo profile's port 8080; the lock keeps two runs on one machine apart.
(cd portal && flock /tmp/ternova-e2e.lock npx vitest run --config e2e/vitest.config.ts --reporter=default --reporter=json \
  --outputFile.json="$results/vitest-e2e.json")

node scripts/test-summary.mjs "$results"
