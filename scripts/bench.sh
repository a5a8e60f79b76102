#!/usr/bin/env bash
# Runs every benchmark in bench/ (each prints its own ratios). Benchmarks never gate tests.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
status=0
for bench in bench/*.sh; do
  echo "== $(basename "$bench" .sh)"
  bash "$bench" "$build" || status=1
done
exit $status
