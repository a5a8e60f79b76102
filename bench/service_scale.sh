#!/usr/bin/env bash
# The clinic at scale: the service seeded with `--seed scale` (100,000 customers, 250,000 pets,
# about 1,000,000 bookings over three years and their records, in one clinic) beside the Beast
# hello-world, in one run. Prints the first and the warm time of the searches staff type most;
# req/s, p99 and the slowest request at 64 connections and single-client p99 for the signed-in
# user, the first customers page, name and phone searches, the calendar's week, the appointment
# list's first page with filters and the records list's first page, the ratios to hello-world;
# and how search time grows with the size of the register (1,000 → 10,000 → 100,000 customers).
set -euo pipefail
connections=${BENCH_CONNECTIONS:-64}
source "$(dirname "$0")/lib/service.sh" "${1:-build}"
start_hello
api() { get "$1" "/api/v1/provider/customers$2"; }

# A phone number of the register as an owner would type it: +84, spaced in threes.
phone_query() {
  curl -sf "$base/api/v1/provider/customers?page=0&size=1" -H "Authorization: Bearer $access" \
    -H "X-Provider-Id: $clinic" | python3 -c '
import json, sys, urllib.parse
phone = json.load(sys.stdin)["items"][0]["phone"]
print(urllib.parse.quote("+84 " + " ".join([phone[1:4], phone[4:7], phone[7:]])))'
}

first_page="?page=0&size=10"
name_search="?page=0&size=10&search=dang%20thi"

# The calendar's current week (Monday to Sunday) and the list's default month, on Vietnam's
# wall clock: "week_from week_to month_from month_to" as UTC instants.
read -r week_from week_to month_from month_to <<<"$(python3 -c '
from datetime import datetime, timedelta, timezone
vn = timezone(timedelta(hours=7))
today = datetime.now(vn).replace(hour=0, minute=0, second=0, microsecond=0)
monday = today - timedelta(days=today.weekday())
first = today.replace(day=1)
following = (first + timedelta(days=32)).replace(day=1)
utc = lambda t: t.astimezone(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
print(utc(monday), utc(monday + timedelta(days=7, seconds=-1)), utc(first), utc(following - timedelta(seconds=1)))')"
week="/api/v1/appointments?dateFrom=$week_from&dateTo=$week_to&page=0&size=200"
list_page="/api/v1/appointments?dateFrom=$month_from&dateTo=$month_to&status=CONFIRMED&page=0&size=10"
records_page="/api/v1/provider/medical-records?dateFrom=$month_from&dateTo=$month_to&page=0&size=10"

start_service 100000
echo "seeded 100,000 customers, 250,000 pets and $(count_of "/api/v1/appointments?page=0&size=1") bookings;\
 ready in ${seed_seconds} s (seeding, when not kept from earlier today, included)"
phone_search="?page=0&size=10&search=$(phone_query)"
found=$(curl -sf "$base/api/v1/provider/customers$phone_search" -H "Authorization: Bearer $access" \
  -H "X-Provider-Id: $clinic" | python3 -c 'import json,sys; print(json.load(sys.stdin)["totalElements"])')
[ "$found" = 1 ] || echo "phone search found $found customers, expected 1"

# What staff type: the commonest family names alone and with a middle name, one or two letters,
# a phone prefix as written, an e-mail prefix. The first search after the service starts, then
# the single-client p99 of each with the service warm.
searches=("nguyen" "tran" "le" "pham" "hoang" "huynh" "phan" "vu" "vo" "dang" "bui" "do"
          "nguyen van" "tran thi h" "h" "ng" "09" "+84 9" "khach12")
encode() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$1"; }
stop_service
start_service 100000
printf '%-34s %10s %12s %12s\n' "search at 100,000 customers" "found" "first (ms)" "p99 (1 cl.)"
declare -A first_ms
for text in "${searches[@]}"; do first_ms[$text]=$(once "/api/v1/provider/customers?page=0&size=10&search=$(encode "$text")"); done
worst_first=0 worst_warm=0
for text in "${searches[@]}"; do
  path="/api/v1/provider/customers?page=0&size=10&search=$(encode "$text")"
  read -r _ warm _ <<<"$(BENCH_DURATION=3s get 1 "$path")"
  printf '%-34s %10s %9.2f ms %9.2f ms\n' "\"$text\"" "$(count_of "$path")" "${first_ms[$text]}" "$warm"
  worst_first=$(awk -v a="$worst_first" -v b="${first_ms[$text]}" 'BEGIN { print (b > a ? b : a) }')
  worst_warm=$(awk -v a="$worst_warm" -v b="$warm" 'BEGIN { print (b > a ? b : a) }')
done
printf 'slowest: first %.2f ms (goal <= 100 ms), warm p99 %.2f ms (goal <= 20 ms)\n' "$worst_first" "$worst_warm"

read -r hello_rps hello_p99 _ hello_max <<<"$(measure "$connections" "$hello")"
read -r _ hello_p99_single _ <<<"$(measure 1 "$hello")"
printf '%-34s %10s %9s %12s %12s %12s\n' "at 100,000 customers" "req/s" "ratio" "p99 (1 cl.)" "p99 ($connections cl.)" "max ($connections cl.)"
printf '%-34s %10.0f %9s %9.2f ms %9.2f ms %9.2f ms\n' "beast hello-world" "$hello_rps" "1.00" "$hello_p99_single" "$hello_p99" "$hello_max"
for row in "signed-in user (/auth/me)|/api/v1/auth/me" \
           "first customers page|/api/v1/provider/customers$first_page" \
           "name search \"dang thi\"|/api/v1/provider/customers$name_search" \
           "phone search \"+84 … … …\"|/api/v1/provider/customers$phone_search" \
           "calendar week (200 of the week)|$week" "appointments page, confirmed|$list_page" \
           "records page, this month|$records_page"; do
  label=${row%%|*} path=${row#*|}
  read -r _ p99_single _ <<<"$(get 1 "$path")"
  read -r rps p99 errors max <<<"$(get "$connections" "$path")"
  settle "/api/v1/provider/customers$first_page"
  ratio=$(awk -v s="$rps" -v h="$hello_rps" 'BEGIN { printf "%.2f", s / h }')
  printf '%-34s %10.0f %9s %9.2f ms %9.2f ms %9.2f ms\n' "$label" "$rps" "$ratio" "$p99_single" "$p99" "$max"
  [ "$errors" = 0 ] || echo "  errors in that run"
done
echo "goals: customers page >= 0.30 x hello-world, /auth/me >= 0.50 x; no calendar week request over 500 ms at"
echo "  $connections connections; searches, week and list pages p99 (1 client) <= 20 ms"

# Growth: single-client p99 of searches as the register grows.
growth=("nguyen" "le" "tran thi h" "h" "09")
echo "search p99 (1 client) by register size:"
printf '%12s' customers; printf ' %12s' "${growth[@]}" "phone"; echo
declare -A grown
# Keyed by the query's position: a query with spaces is no valid name for `read`.
record_growth() {
  local size=$1 i
  for i in "${!growth[@]}"; do
    read -r _ "grown[$size,$i]" _ <<<"$(BENCH_DURATION=3s api 1 "?page=0&size=10&search=$(encode "${growth[$i]}")")"
  done
  read -r _ "grown[$size,phone]" _ <<<"$(BENCH_DURATION=3s api 1 "?page=0&size=10&search=$(phone_query)")"
}
record_growth 100000
for size in 1000 10000; do
  stop_service
  start_service "$size"
  record_growth "$size"
done
for size in 1000 10000 100000; do
  printf '%12s' "$size"
  for i in "${!growth[@]}" phone; do printf ' %9.2f ms' "${grown[$size,$i]}"; done
  echo
done
