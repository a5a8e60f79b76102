#!/usr/bin/env bash
# The report summary at scale: single-client p99 of GET /provider/reports/summary and
# /commission-summary beside the Beast hello-world, and how both grow with the clinic's
# appointment book: the scale seed with 100 → 100,000 customers holds about 1,000 → 1,000,000
# bookings.
set -euo pipefail
source "$(dirname "$0")/lib/service.sh" "${1:-build}"
start_hello
read -r _ hello_p99 _ <<<"$(measure 1 "$hello")"

report() { get 1 "/api/v1/provider/reports/$1"; }

printf '%12s %12s %14s %14s\n' customers bookings summary commissions
printf '%12s %12s %11.2f ms (beast hello-world)\n' "" "" "$hello_p99"
for customers in 100 1000 10000 100000; do
  start_service "$customers"
  read -r _ summary_ms summary_errors _ <<<"$(report summary)"
  read -r _ commission_ms commission_errors _ <<<"$(report commission-summary)"
  printf '%12s %12s %11.2f ms %11.2f ms\n' "$customers" "$(count_of "/api/v1/appointments?page=0&size=1")" \
    "$summary_ms" "$commission_ms"
  [ "$summary_errors$commission_errors" = 00 ] || echo "  errors in that run"
done
echo "goal: summary p99 (1 client) <= 300 ms at 1,000,000 bookings, on a busy machine"
