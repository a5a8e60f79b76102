#!/usr/bin/env bash
# The reminder dispatcher at the scale clinic (`--seed scale`: a reminder per pet, 250,000 at
# 100,000 customers): one pass on a copy of the seeded database as it stands the day the service
# starts sending by itself (the week's reminders and the overdue ones never sent), the pass after
# it, and the p99 of the customers page and the week calendar while the first pass runs against
# the same requests without one.
set -euo pipefail
source "$(dirname "$0")/lib/service.sh" "${1:-build}"
customers=${BENCH_CUSTOMERS:-100000}
start_service "$customers"
echo "scale clinic ready in $seed_seconds s (seeding, when not kept from earlier today, included)"
# The kept database stays as seeded: the pass runs on a copy.
stop_service
cp -r --reflink=auto "$build/bench-data/scale-$customers-$(date +%F)" "$work/copy"

# What the pass faces: every reminder, and those awaiting their automatic send (active, not
# approved, due within seven days or overdue, not sent since seven days before their due date).
read -r total due <<<"$(python3 - "$work/copy/ternova.db" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
total = db.execute("SELECT COUNT(*) FROM reminders").fetchone()[0]
due = db.execute("""SELECT COUNT(*) FROM reminders WHERE status = 'ACTIVE' AND owner_approved_at IS NULL
  AND (last_send_at IS NULL OR last_send_at < strftime('%Y-%m-%dT%H:%M:%SZ', due_date, '-7 days'))
  AND due_date <= strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '+7 days')""").fetchone()[0]
print(total, due)
EOF
)"

launch_service "$work/pass.log" --data "$work/copy" --reminder-interval 0

passes() { curl -sf "$base/dev/reminders/pass"; }
# Milliseconds of CPU the dispatcher's thread has used: a pass's own cost, apart from the requests
# measured beside it and whatever else loads the machine.
pass_thread_cpu() {
  local task
  for task in /proc/"$service_pid"/task/*; do
    [ "$(cat "$task/comm")" = reminders ] || continue
    awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) * 1000 / hz }' "$task/stat"
    return
  done
  echo 0
}
# Runs a pass and waits for it; prints "reminders lines milliseconds cpu-milliseconds".
run_pass() {
  local number cpu_before
  cpu_before=$(pass_thread_cpu)
  number=$(curl -sf -X POST "$base/dev/reminders/pass" | python3 -c 'import json,sys; print(json.load(sys.stdin)["pass"])')
  for _ in $(seq 1200); do
    passes | python3 -c "import json,sys; d=json.load(sys.stdin); sys.exit(0 if d['completed'] >= $number else 1)" && break
    sleep 0.05
  done
  passes | python3 -c 'import json,sys; l=json.load(sys.stdin)["last"]; print(l["reminders"], l["lines"], l["milliseconds"])' | tr '\n' ' '
  awk -v a="$cpu_before" -v b="$(pass_thread_cpu)" 'BEGIN { print b - a }'
}

# The calendar's current week on Vietnam's wall clock, as UTC instants.
read -r week_from week_to <<<"$(python3 -c '
from datetime import datetime, timedelta, timezone
vn = timezone(timedelta(hours=7))
monday = datetime.now(vn).replace(hour=0, minute=0, second=0, microsecond=0)
monday -= timedelta(days=monday.weekday())
utc = lambda t: t.astimezone(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
print(utc(monday), utc(monday + timedelta(days=7, seconds=-1)))')"
paths=("/api/v1/provider/customers?page=0&size=20"
  "/api/v1/appointments?dateFrom=$week_from&dateTo=$week_to&page=0&size=200")
names=("customers page" "week calendar")

# Every path at once, one client each, for BENCH_DURATION; the p99s into $1.<index>.
measure_all() {
  local out=$1 i running=()
  for i in "${!paths[@]}"; do
    get 1 "${paths[$i]}" >"$out.$i" &
    running+=($!)
  done
  wait "${running[@]}"
}

# The window about matches the pass, so that its requests are the ones measured.
export BENCH_DURATION=${BENCH_DURATION:-2s}
for i in "${!paths[@]}"; do BENCH_DURATION=2s get 1 "${paths[$i]}" >/dev/null; done  # warm the caches
measure_all "$work/idle"
settle "${paths[0]}"
measure_all "$work/during" &
measuring=$!
read -r sent lines pass_ms pass_cpu <<<"$(run_pass)"
load=$(cut -d' ' -f1 /proc/loadavg)
wait "$measuring"
read -r again_sent again_lines again_ms _ <<<"$(run_pass)"

printf 'seed: %s reminders, %s awaiting their automatic send\n' "$total" "$due"
printf 'first pass: %s reminders sent (%s lines) in %s ms, %s ms of CPU (load average %s); the next pass: %s sent (%s lines) in %s ms\n' \
  "$sent" "$lines" "$pass_ms" "$pass_cpu" "$load" "$again_sent" "$again_lines" "$again_ms"
# The service logs where the first pass's time went.
printf 'the first pass: %s\n' "$(grep -m1 -oE 'selecting [0-9]+ ms, writing [0-9]+ ms, delivering [0-9]+ ms' "$work/pass.log" || echo 'no breakdown logged')"
printf 'goal: a pass over 250,000 reminders within 2000 ms: %s\n' \
  "$(awk -v t="$pass_ms" -v c="$pass_cpu" -v n="$total" 'BEGIN {
    if (n < 250000) print "not comparable, the seed has " n " reminders";
    else if (t <= 2000) print "met (" t " ms)";
    else if (c <= 2000) print "MISSED in time (" t " ms) on a machine this loaded, though its own CPU (" c " ms) is within";
    else print "MISSED (" t " ms, " c " ms of CPU)" }')"
printf '%-16s %12s %14s %8s   (one client each, all at once, %s; the pass ran %s ms of it)\n' \
  "request" "p99 idle" "p99 in pass" "ratio" "$BENCH_DURATION" "$pass_ms"
for i in "${!paths[@]}"; do
  read -r _ idle _ <"$work/idle.$i"
  read -r _ during _ <"$work/during.$i"
  printf '%-16s %9.2f ms %11.2f ms %8.2f\n' "${names[$i]}" "$idle" "$during" \
    "$(awk -v a="$during" -v b="$idle" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done
echo "goal: the API's p99 unchanged while a pass runs (ratio about 1)"
