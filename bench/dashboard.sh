#!/usr/bin/env bash
# The dashboard's requests at the scale clinic (`--seed scale`): single-client p99 of each request
# the screen starts when it opens, of the top-services ranges it asks for on demand, and of the
# bell's unread count, beside the Beast hello-world in the same run.
set -euo pipefail
build=$(realpath "${1:-build}")
duration=${BENCH_DURATION:-5s}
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
  for _ in $(seq 3000); do
    port=$(grep -m1 'listening on' "$log" | grep -oE '[0-9]+( |$)' | tail -n1 | tr -d ' ' || true)
    [ -n "$port" ] && { echo "$port"; return; }
    sleep 0.1
  done
  echo "server did not start: $(cat "$log")" >&2
  exit 1
}

started=$(date +%s.%N)
"$build/bin/ternova-service" --port 0 --data "$work/data" --seed scale --dev-identity \
  --web-client-id bench-web.apps.local >"$work/service.log" 2>&1 &
pids+=($!)
base="http://127.0.0.1:$(port_of "$work/service.log")"
echo "scale clinic seeded and started in $(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }') s"
id_token=$(curl -sf -X POST "$base/gsi/credential" -H 'content-type: application/json' \
  -d '{"email":"owner@demo.test","client_id":"bench-web.apps.local"}' | sed -E 's/.*"credential":"([^"]+)".*/\1/')
access=$(curl -sf -X POST "$base/api/v1/auth/google" -H 'content-type: application/json' \
  -d "{\"idToken\":\"$id_token\"}" | sed -E 's/.*"accessToken":"([^"]+)".*/\1/')

"$build/bin/ternova_service_hello" 0 >"$work/hello.log" 2>&1 &
pids+=($!)
hello="http://127.0.0.1:$(port_of "$work/hello.log")/"

to_ms() {
  awk '{ v=$1; if (v ~ /us$/) { sub(/us$/,"",v); print v/1000 } else if (v ~ /ms$/) { sub(/ms$/,"",v); print v } else if (v ~ /s$/) { sub(/s$/,"",v); print v*1000 } }'
}
# "p99-ms non-2xx" of one single-client wrk run.
p99() {
  local out
  out=$(wrk -t1 -c1 -d"$duration" --latency "$@")
  printf '%s %s\n' "$(awk '$1 == "99%" {print $2}' <<<"$out" | to_ms)" \
    "$(awk '/Non-2xx/ {print $NF}' <<<"$out")"
}

# The clinic's days (UTC+7): `days` whole days ending today, as the screen asks for them.
range() {
  python3 - "$1" "$2" <<'PY'
import datetime, sys
days, size = int(sys.argv[1]), sys.argv[2]
zone = datetime.timezone(datetime.timedelta(hours=7))
today = datetime.datetime.now(zone).replace(hour=0, minute=0, second=0, microsecond=0)
start = (today - datetime.timedelta(days=days - 1)).astimezone(datetime.timezone.utc)
end = (today + datetime.timedelta(hours=23, minutes=59, seconds=59)).astimezone(datetime.timezone.utc)
fmt = "%Y-%m-%dT%H:%M:%S.000Z"
print(f"dateFrom={start.strftime(fmt)}&dateTo={end.strftime(fmt)}&size={size}")
PY
}

count_of() {
  curl -sf "$base$1" -H "Authorization: Bearer $access" -H "X-Provider-Id: $clinic" |
    python3 -c 'import json,sys; print(json.load(sys.stdin).get("totalElements", "?"))' 2>/dev/null || echo "?"
}

read -r hello_p99 _ <<<"$(p99 "$hello")"
printf '%-40s %12s %10s %s\n' "request (1 client)" "p99" "total" "non-2xx"
printf '%-40s %9.2f ms\n' "beast hello-world" "$hello_p99"
for row in "today's appointments|/api/v1/appointments?$(range 1 50)" \
           "pending requests|/api/v1/appointments?status=PENDING&size=1" \
           "last seven days|/api/v1/appointments?$(range 7 200)" \
           "top services: today|/api/v1/appointments?$(range 1 100)" \
           "top services: 30 days|/api/v1/appointments?$(range 30 500)" \
           "pets to watch (100 customers)|/api/v1/provider/customers?size=100" \
           "reminder figures|/api/v1/reminders/summary" \
           "conversations|/api/v1/chat/conversations" \
           "bell: unread count|/api/v1/notifications/unread-count"; do
  label=${row%%|*} path=${row#*|}
  read -r ms failed <<<"$(p99 -H "Authorization: Bearer $access" -H "X-Provider-Id: $clinic" "$base$path")"
  total=$(count_of "$path")
  printf '%-40s %9.2f ms %10s %s\n' "$label" "$ms" "$total" "${failed:-0}"
done
echo "goal: each request p99 (1 client) <= 50 ms; non-2xx marks a request the service does not answer yet"
