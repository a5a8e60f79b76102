#!/usr/bin/env bash
# `make run` on a machine without a display: the service stays up for a browser and the
# script says where to open it, until it is stopped.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
out=$(mktemp)
cleanup() { [ -n "${run:-}" ] && kill "$run" 2>/dev/null; wait 2>/dev/null; rm -f "$out"; }
trap cleanup EXIT
fail() { echo "FAIL: $1"; echo "--- output:"; cat "$out"; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY setsid scripts/run.sh "$build" > "$out" 2>&1 &
run=$!

for _ in $(seq 1 300); do
  grep -q "mở http://127.0.0.1:8080 trong trình duyệt" "$out" && break
  kill -0 "$run" 2>/dev/null || fail "run.sh ended instead of serving the browser"
  sleep 0.1
done
grep -q "mở http://127.0.0.1:8080 trong trình duyệt" "$out" || fail "no word on where to open the portal within 30 s"
sleep 1
kill -0 "$run" 2>/dev/null || fail "run.sh did not keep running"
curl -sf --max-time 5 http://127.0.0.1:8080/api/v1/health > /dev/null || fail "the service does not answer"
curl -sf --max-time 5 http://127.0.0.1:8080/ | grep -qi "<html" || fail "the portal is not served"

kill -TERM "$run"
for _ in $(seq 1 100); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run" 2>/dev/null && fail "run.sh did not stop on SIGTERM within 10 s"
curl -sf --max-time 2 http://127.0.0.1:8080/api/v1/health > /dev/null && fail "the service kept running after run.sh stopped"
echo "ok"
