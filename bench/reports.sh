#!/usr/bin/env bash
# The report summary at scale: single-client p99 of GET /provider/reports/summary and
# /commission-summary at the scale seed, beside the Beast hello-world, and how the summary's time
# grows with the clinic's appointment book (1,000 → 1,000,000 bookings, filled in by
# bench/reports_fill.py on top of `--seed scale`). BENCH_REPORT_SIZES picks other sizes and
# BENCH_REPORT_CUSTOMERS another size of the seeded register (100,000 by default).
set -euo pipefail
build=$(realpath "${1:-build}")
duration=${BENCH_DURATION:-8s}
sizes=${BENCH_REPORT_SIZES:-1000 10000 100000 1000000}
customers=${BENCH_REPORT_CUSTOMERS:-100000}
clinic=0b7f3c1e-5a2d-4e8f-9c61-3d2a7e4b1f0a
here=$(dirname "$(realpath "$0")")

command -v wrk >/dev/null || { echo "wrk is not installed (scripts/deps.sh installs it)"; exit 1; }
cmake --build "$build" --target ternova-service ternova_service_hello >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The port a server printed on its "listening" line (seeding comes first; a warning may precede it).
port_of() {
  local log=$1 port
  for _ in $(seq 3000); do
    port=$(grep -m1 -E 'listening|^[0-9]+$' "$log" | grep -oE '[0-9]+( |\)|$)' | tail -n1 | tr -d ' )' || true)
    [ -n "$port" ] && { echo "$port"; return; }
    sleep 0.1
  done
  echo "server did not start: $(cat "$log")" >&2
  exit 1
}

# Starts the service on `data` with any extra flags; sets $pid, $base and $access.
start_service() {
  local data=$1 log="$1.log" id_token
  shift
  "$build/bin/ternova-service" --port 0 --data "$data" --dev-identity --web-client-id bench-web.apps.local "$@" \
    >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  base="http://127.0.0.1:$(port_of "$log")"
  id_token=$(curl -sf -X POST "$base/gsi/credential" -H 'content-type: application/json' \
    -d '{"email":"owner@demo.test","client_id":"bench-web.apps.local"}' | sed -E 's/.*"credential":"([^"]+)".*/\1/')
  access=$(curl -sf -X POST "$base/api/v1/auth/google" -H 'content-type: application/json' \
    -d "{\"idToken\":\"$id_token\"}" | sed -E 's/.*"accessToken":"([^"]+)".*/\1/')
}
stop_service() { kill "$pid"; wait "$pid" 2>/dev/null || true; }

to_ms() {
  awk '{ v=$1; if (v ~ /us$/) { sub(/us$/,"",v); print v/1000 } else if (v ~ /ms$/) { sub(/ms$/,"",v); print v } else if (v ~ /s$/) { sub(/s$/,"",v); print v*1000 } }'
}
# "p99-ms errors" of one single-client wrk run.
p99() {
  local out
  out=$(wrk -t1 -c1 -d"$duration" --latency "$@")
  printf '%s %s\n' "$(awk '$1 == "99%" {print $2}' <<<"$out" | to_ms)" "$(grep -cE 'Non-2xx|Socket errors' <<<"$out" || true)"
}
report() { p99 -H "Authorization: Bearer $access" -H "X-Provider-Id: $clinic" "$base/api/v1/provider/reports/$1"; }
bookings() {
  python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(
    "SELECT COUNT(*) FROM appointments WHERE provider_id = ?", (sys.argv[2],)).fetchone()[0])' "$1/ternova.db" "$clinic"
}

"$build/bin/ternova_service_hello" 0 >"$work/hello.log" 2>&1 &
pids+=($!)
read -r hello_p99 _ <<<"$(p99 "http://127.0.0.1:$(port_of "$work/hello.log")/")"

# The scale seed as it comes.
start_service "$work/seed" --seed scale --scale-customers "$customers"
seeded=$(bookings "$work/seed")
printf '%-44s %12s\n' "at the scale seed ($customers customers, $seeded bookings)" "p99 (1 cl.)"
printf '%-44s %9.2f ms\n' "beast hello-world" "$hello_p99"
for endpoint in summary commission-summary; do
  read -r ms errors <<<"$(report "$endpoint")"
  printf '%-44s %9.2f ms\n' "GET reports/$endpoint" "$ms"
  [ "$errors" = 0 ] || echo "  errors in that run"
done
stop_service

# Growth: the same clinic with appointment books of each size.
echo "summary p99 (1 client) by size of the appointment book:"
printf '%12s %14s %14s %10s\n' bookings summary commissions "fill (s)"
for size in $sizes; do
  data="$work/size-$size"
  cp -r "$work/seed" "$data"
  started=$(date +%s.%N)
  python3 "$here/reports_fill.py" "$data/ternova.db" "$size"
  filled=$(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
  start_service "$data"
  read -r summary_ms _ <<<"$(report summary)"
  read -r commission_ms _ <<<"$(report commission-summary)"
  printf '%12s %11.2f ms %11.2f ms %10s\n' "$size" "$summary_ms" "$commission_ms" "$filled"
  stop_service
  rm -rf "$data"
done
echo "goal: summary p99 (1 client) <= 500 ms at 1,000,000 bookings"
