#!/usr/bin/env bash
# Serving the largest embedded entry against a raw Brotli decode of the same bytes.
set -euo pipefail
build=$(realpath "${1:-build}")
program="$build/bench/shell_decode"
[[ -x "$program" ]] || { echo "missing $program (build first)"; exit 1; }
"$program"
