#!/usr/bin/env bash
# Our appointment week calendar against a bare FullCalendar time grid on the same 200 bookings:
# time from data to painted grid, as a ratio. Builds the bench page into a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d /tmp/ternova-calbench-XXXXXX)
trap 'rm -rf "$out"' EXIT
(cd portal && npx vite build --config ../bench/calendar/vite.config.mjs --outDir "$out" --emptyOutDir)
node bench/portal_calendar.mjs "$out"
