#!/usr/bin/env bash
# Load on the reference service: wrk on loopback against an authenticated GET /api/v1/auth/me,
# beside a minimal Beast hello-world on the same machine. Prints req/s, p99 and their ratio.
set -euo pipefail
build=$(realpath "${1:-build}")
duration=${BENCH_DURATION:-8s}
connections=${BENCH_CONNECTIONS:-32}

command -v wrk >/dev/null || { echo "wrk is not installed (scripts/deps.sh installs it)"; exit 1; }
cmake --build "$build" --target ternova_service_hello >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The port a server printed on the first line of its log.
port_of() {
  local log=$1 port
  for _ in $(seq 100); do
    port=$(head -n1 "$log" | grep -oE '[0-9]+( |$)' | tail -n1 | tr -d ' ' || true)
    [ -n "$port" ] && { echo "$port"; return; }
    sleep 0.1
  done
  echo "server did not start: $(cat "$log")" >&2
  exit 1
}

# Started here, not in a subshell, so that the exit trap knows their ids.
"$build/bin/ternova-service" --port 0 --data "$work/data" --seed demo --dev-identity \
  --web-client-id bench-web.apps.local >"$work/service.log" 2>&1 &
pids+=($!)
"$build/bin/ternova_service_hello" 0 >"$work/hello.log" 2>&1 &
pids+=($!)
service_port=$(port_of "$work/service.log")
hello_port=$(port_of "$work/hello.log")

base="http://127.0.0.1:$service_port"
id_token=$(curl -sf -X POST "$base/gsi/credential" -H 'content-type: application/json' \
  -d '{"email":"owner@demo.test","client_id":"bench-web.apps.local"}' | sed -E 's/.*"credential":"([^"]+)".*/\1/')
access=$(curl -sf -X POST "$base/api/v1/auth/google" -H 'content-type: application/json' \
  -d "{\"idToken\":\"$id_token\"}" | sed -E 's/.*"accessToken":"([^"]+)".*/\1/')
curl -sf "$base/api/v1/auth/me" -H "Authorization: Bearer $access" >/dev/null

# wrk's summary: "Requests/sec: N" and, with --latency, the "99%" percentile line.
run() {
  wrk -t2 -c"$connections" -d"$duration" --latency "$@"
}
to_ms() {
  awk '{ v=$1; if (v ~ /us$/) { sub(/us$/,"",v); print v/1000 } else if (v ~ /ms$/) { sub(/ms$/,"",v); print v } else if (v ~ /s$/) { sub(/s$/,"",v); print v*1000 } }'
}

service_out=$(run -H "Authorization: Bearer $access" "$base/api/v1/auth/me")
hello_out=$(run "http://127.0.0.1:$hello_port/")

service_rps=$(awk '/Requests\/sec/ {print $2}' <<<"$service_out")
hello_rps=$(awk '/Requests\/sec/ {print $2}' <<<"$hello_out")
service_p99=$(awk '$1 == "99%" {print $2}' <<<"$service_out" | to_ms)
hello_p99=$(awk '$1 == "99%" {print $2}' <<<"$hello_out" | to_ms)
service_errors=$(grep -E 'Non-2xx|Socket errors' <<<"$service_out" || true)

printf 'service GET /api/v1/auth/me : %10.0f req/s   p99 %8.2f ms\n' "$service_rps" "$service_p99"
printf 'beast hello-world           : %10.0f req/s   p99 %8.2f ms\n' "$hello_rps" "$hello_p99"
awk -v s="$service_rps" -v h="$hello_rps" 'BEGIN { printf "ratio service / hello-world  : %.2f (throughput)\n", s / h }'
[ -z "$service_errors" ] || echo "service errors: $service_errors"
