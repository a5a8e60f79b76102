#!/usr/bin/env bash
# The reminder dispatcher at the scale clinic (`--seed scale`, a reminder per pet: 250,000): one
# pass on a copy of the seeded database as it stands the day the service starts sending by itself
# (the week's reminders and the overdue ones never sent), the pass after it, and the p99 of the
# reminders list and of the customer list while the first pass runs against the same requests
# without one.
set -euo pipefail
source "$(dirname "$0")/lib/service.sh" "${1:-build}"
customers=${BENCH_CUSTOMERS:-100000}
start_service "$customers"
echo "scale clinic ready in $seed_seconds s (seeding, when not kept from earlier today, included)"
# The kept database stays as seeded: the pass runs on a copy.
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true
cp -r --reflink=auto "$build/bench-data/scale-$customers-$(date +%F)" "$work/copy"
launch_service "$work/pass.log" --data "$work/copy" --reminder-interval 0

passes() { curl -sf "$base/dev/reminders/pass"; }
# Runs a pass and waits for it; prints its report.
run_pass() {
  local number
  number=$(curl -sf -X POST "$base/dev/reminders/pass" | python3 -c 'import json,sys; print(json.load(sys.stdin)["pass"])')
  for _ in $(seq 1200); do
    passes | python3 -c "import json,sys; d=json.load(sys.stdin); sys.exit(0 if d['completed'] >= $number else 1)" && break
    sleep 0.1
  done
  passes | python3 -c 'import json,sys; l=json.load(sys.stdin)["last"]; print(l["reminders"], l["lines"], l["milliseconds"])'
}

lists=("/api/v1/reminders?page=0&size=10" "/api/v1/provider/customers?page=0&size=20")
BENCH_DURATION=${BENCH_DURATION:-4s}
declare -A idle
for path in "${lists[@]}"; do read -r _ idle[$path] _ <<<"$(get 2 "$path")"; done

# The same requests again, the first pass starting with them.
during_out="$work/during"
measuring=()
for path in "${lists[@]}"; do
  get 2 "$path" >"$during_out.$(echo "$path" | md5sum | cut -c1-8)" &
  measuring+=($!)
done
read -r sent lines pass_ms <<<"$(run_pass)"
wait "${measuring[@]}"
read -r _ again_lines again_ms <<<"$(run_pass)"

printf 'first pass: %s reminders sent (%s lines) in %s ms; the next pass: %s lines in %s ms\n' \
  "$sent" "$lines" "$pass_ms" "$again_lines" "$again_ms"
printf '%-44s %10s %14s %8s\n' "request (2 clients)" "p99 idle" "p99 in pass" "ratio"
for path in "${lists[@]}"; do
  read -r _ during _ <"$during_out.$(echo "$path" | md5sum | cut -c1-8)"
  printf '%-44s %7.2f ms %11.2f ms %8.2f\n' "$path" "${idle[$path]}" "$during" \
    "$(awk -v a="$during" -v b="${idle[$path]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done
echo "goal: a pass over 250,000 reminders under 2000 ms, the API's p99 unchanged while it runs"
