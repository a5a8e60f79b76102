#!/usr/bin/env bash
# Starts the reference clinic service with the demo clinic and development sign-in, opens the
# desktop window, and stops the service when the window closes. Without a display (over SSH,
# on a server) the service keeps running for a browser until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
data="$build/run-data"
mkdir -p "$data"
url=http://127.0.0.1:8080

log="$data/service.log"
: > "$log"
"$build/bin/ternova-service" --port 8080 --data "$data" --seed demo --dev-identity \
  --portal "$build/portal" > >(tee -a "$log") 2>&1 &
service=$!
trap 'kill $service 2>/dev/null; wait $service 2>/dev/null' EXIT
trap 'exit 130' INT TERM

# The window is only useful once the service is listening; a service that could not start
# (most often: port 8080 is taken) is reported here instead of behind a window that cannot sign in.
until grep -q "listening on" "$log" 2>/dev/null; do
  if ! kill -0 "$service" 2>/dev/null; then
    echo "Không khởi động được dịch vụ phòng khám (cổng 8080 có đang bị chương trình khác dùng?)." >&2
    exit 1
  fi
  sleep 0.1
done

serve_browser_only() {
  echo "$1 Dịch vụ phòng khám vẫn chạy: mở $url trong trình duyệt. Nhấn Ctrl+C để dừng."
  wait "$service"
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  serve_browser_only "Máy này không có màn hình nên không mở cửa sổ Ternova."
  exit 0
fi

echo "Dịch vụ phòng khám: $url (cũng mở được trong trình duyệt)"
# A window that cannot open (a display that is set but unreachable) leaves the service for a
# browser; a window closed by the user ends the run.
if ! "$build/bin/ternova"; then
  serve_browser_only "Không mở được cửa sổ Ternova."
fi
