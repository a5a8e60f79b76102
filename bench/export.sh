#!/usr/bin/env bash
# Exports at the scale clinic: its 100,000 customers as CSV (streamed as the rows are read) and as
# .xlsx (written to a temporary file, then sent), and a month of its bookings; the time of each
# whole download, and the service's resident memory while it runs (sampled from /proc every
# 20 ms) against its memory at rest, to show that it stays flat whatever the length of the list.
set -euo pipefail
source "$(dirname "$0")/lib/service.sh" "${1:-build}"
start_service 100000

rss_mib() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$service_pid/status"; }

# One download, with the service's peak RSS while it ran: "seconds MiB rows peak-MiB".
export_once() {
  local path=$1 out="$work/export.bin" peak time
  peak=$(rss_mib)
  curl -sf -o "$out" -D "$work/headers" -w '%{time_total}' "$base$path" \
    -H "Authorization: Bearer $access" -H "X-Provider-Id: $clinic" >"$work/time" &
  local fetching=$!
  while kill -0 "$fetching" 2>/dev/null; do
    peak=$(awk -v a="$peak" -v b="$(rss_mib)" 'BEGIN { print (b > a ? b : a) }')
    sleep 0.02
  done
  wait "$fetching" || { echo "export failed: $path" >&2; exit 1; }
  time=$(cat "$work/time")
  printf '%.2f %.1f %s %s\n' "$time" "$(stat -c %s "$out" | awk '{ print $1 / 1048576 }')" \
    "$(awk -F': ' 'tolower($1) == "x-export-rows" { print $2 + 0 }' "$work/headers")" "$peak"
}

month_from=$(date -u -d '30 days ago' +%Y-%m-%dT00:00:00Z)
month_to=$(date -u +%Y-%m-%dT23:59:59Z)
# Once untimed, so the timed runs read a warm database the way a clinic's busy day does.
export_once "/api/v1/provider/customers/export?format=csv" >/dev/null

printf '%-34s %9s %9s %9s %12s %12s\n' export seconds MiB rows "rest RSS" "peak RSS"
for run in "customers csv|/api/v1/provider/customers/export?format=csv" \
           "customers xlsx|/api/v1/provider/customers/export?format=xlsx" \
           "customers 'nguyen' csv|/api/v1/provider/customers/export?format=csv&search=nguyen" \
           "appointments, 30 days, csv|/api/v1/appointments/export?format=csv&dateFrom=$month_from&dateTo=$month_to" \
           "appointments, 30 days, xlsx|/api/v1/appointments/export?format=xlsx&dateFrom=$month_from&dateTo=$month_to"; do
  name=${run%%|*}
  rest=$(rss_mib)
  read -r seconds mib rows peak <<<"$(export_once "${run#*|}")"
  printf '%-34s %9s %9s %9s %8s MiB %8s MiB\n' "$name" "$seconds" "$mib" "$rows" "$rest" "$peak"
done
echo "goal: 100,000 customers in under 10 s as CSV and as xlsx; peak RSS about the resting RSS (flat), not growing with the rows"
