#!/usr/bin/env bash
# Development: the reference service, Vite's dev server on port 3002, and a shell that
# loads its page from that server.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
dev_build=$(realpath "${2:-build-dev}")
mkdir -p "$build/run-data"

"$dev_build/bin/ternova-service" --port 8080 --data "$build/run-data" --seed demo --dev-identity \
  --cors-origin http://localhost:3002 &
service=$!
(cd portal && npx vite --port 3002 --strictPort) &
vite=$!
trap 'kill $service $vite 2>/dev/null; wait 2>/dev/null' EXIT
"$dev_build/bin/ternova"
