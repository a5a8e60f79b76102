#!/usr/bin/env bash
# Load on the reference service: wrk on loopback against an authenticated GET /api/v1/auth/me,
# beside a minimal Beast hello-world on the same machine. Prints req/s, p99 and their ratio.
set -euo pipefail
connections=${BENCH_CONNECTIONS:-32}
source "$(dirname "$0")/lib/service.sh" "${1:-build}"
launch_service "$work/service.log" --data "$work/data" --seed demo
start_hello
curl -sf "$base/api/v1/auth/me" -H "Authorization: Bearer $access" >/dev/null

read -r service_rps service_p99 service_errors _ <<<"$(measure "$connections" -H "Authorization: Bearer $access" "$base/api/v1/auth/me")"
read -r hello_rps hello_p99 _ <<<"$(measure "$connections" "$hello")"

printf 'service GET /api/v1/auth/me : %10.0f req/s   p99 %8.2f ms\n' "$service_rps" "$service_p99"
printf 'beast hello-world           : %10.0f req/s   p99 %8.2f ms\n' "$hello_rps" "$hello_p99"
awk -v s="$service_rps" -v h="$hello_rps" 'BEGIN { printf "ratio service / hello-world  : %.2f (throughput)\n", s / h }'
[ "$service_errors" = 0 ] || echo "service errors in that run"
