#!/usr/bin/env bash
# Starts the reference clinic service with the demo clinic and development sign-in,
# opens the desktop window, and stops the service when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
data="$build/run-data"
mkdir -p "$data"

log="$data/service.log"
"$build/bin/ternova-service" --port 8080 --data "$data" --seed demo --dev-identity \
  --portal "$build/portal" > >(tee "$log") 2>&1 &
service=$!
trap 'kill $service 2>/dev/null; wait $service 2>/dev/null' EXIT

# The window is only useful once the service is listening; a service that could not start
# (most often: port 8080 is taken) is reported here instead of behind a window that cannot sign in.
until grep -q "listening on" "$log" 2>/dev/null; do
  if ! kill -0 "$service" 2>/dev/null; then
    echo "Không khởi động được dịch vụ phòng khám (cổng 8080 có đang bị chương trình khác dùng?)." >&2
    exit 1
  fi
  sleep 0.1
done

echo "Dịch vụ phòng khám: http://127.0.0.1:8080 (cũng mở được trong trình duyệt)"
"$build/bin/ternova"
