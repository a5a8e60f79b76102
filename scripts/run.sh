#!/usr/bin/env bash
# Starts the reference clinic service with the demo clinic and development sign-in,
# opens the desktop window, and stops the service when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
data="$build/run-data"
mkdir -p "$data"

"$build/bin/ternova-service" --port 8080 --data "$data" --seed demo --dev-identity \
  --portal "$build/portal" &
service=$!
trap 'kill $service 2>/dev/null; wait $service 2>/dev/null' EXIT

echo "Dịch vụ phòng khám: http://127.0.0.1:8080 (cũng mở được trong trình duyệt)"
"$build/bin/ternova"
