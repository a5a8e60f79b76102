#!/usr/bin/env bash
# The dashboard's requests at the scale clinic (`--seed scale`): single-client p99 of each request
# the screen starts when it opens, of the top-services ranges it asks for on demand, and of the
# bell's unread count, beside the Beast hello-world in the same run.
set -euo pipefail
source "$(dirname "$0")/lib/service.sh" "${1:-build}"
start_service 100000
echo "scale clinic ready in $seed_seconds s (seeding, when not kept from earlier today, included)"
start_hello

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

read -r hello_p99 _ <<<"$(p99 "$hello")"
printf '%-40s %12s %10s %s\n' "request (1 client)" "p99" "total" "non-2xx"
printf '%-40s %9.2f ms\n' "beast hello-world" "$hello_p99"
for row in "today's appointments|/api/v1/appointments?$(range 1 50)" \
           "pending requests|/api/v1/appointments?status=PENDING&size=1" \
           "last seven days|/api/v1/appointments?$(range 7 200)" \
           "top services: today|/api/v1/appointments/top-services?$(range 1 100)" \
           "top services: 7 days|/api/v1/appointments/top-services?$(range 7 200)" \
           "top services: 30 days|/api/v1/appointments/top-services?$(range 30 500)" \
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
