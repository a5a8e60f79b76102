#!/usr/bin/env bash
# Shell start-up: time from launch to the first painted page (median of 9 runs each,
# interleaved, after one warm-up of each) for
#   - the shell with its embedded portal, as the product starts,
#   - the shell's host set up as the product's but showing a one-line page,
#   - a bare WebKitGTK window showing the same one-line page from a custom scheme;
# where that time goes (each page's own timings: navigation start, HTML, the portal's scripts run
# and its first render, parsing, paint, fonts), and the shell's memory. Runs under Xvfb.
set -euo pipefail
build=$(realpath "${1:-build}")
probe="$build/bench/shell_start_probe"
bare="$build/bench/shell_bare_view"
for program in "$probe" "$bare"; do
  [[ -x "$program" ]] || { echo "missing $program (build first)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

xvfb-run -a -s "-screen 0 1600x1000x24" bash -s "$probe" "$bare" "$work" <<'INNER'
set -euo pipefail
probe=$1 bare=$2 work=$3
# WebKit's own diagnostics on teardown are not results; a run that fails is reported and left
# out of the medians.
launch() {
  "$@" "$(date +%s%N)" 2>/dev/null || echo "a run of $(basename "$1") $2 failed (status $?)" >&2
}
portal() { launch "$probe" portal "$work/portal"; }
one_line() { launch "$probe" one-line "$work/one-line"; }
bare_view() { launch "$bare" "$work/bare"; }
portal > /dev/null; one_line > /dev/null; bare_view > /dev/null
for run in 1 2 3 4 5 6 7 8 9; do
  portal >> "$work/portal.txt"
  one_line >> "$work/one-line.txt"
  bare_view >> "$work/bare.txt"
done
field() { awk -v f="$2" '{ for (i = 1; i < NF; i++) if ($i == f) print $(i + 1) }' "$1" | sort -n; }
median() { field "$1" "$2" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
portal_ms=$(median "$work/portal.txt" paint_ms)
one_line_ms=$(median "$work/one-line.txt" paint_ms)
bare_ms=$(median "$work/bare.txt" paint_ms)
echo "start to first paint (median of 9): shell with portal ${portal_ms} ms, shell host with the one-line page ${one_line_ms} ms, bare web view ${bare_ms} ms"
awk -v s="$portal_ms" -v b="$bare_ms" 'BEGIN { printf "ratio shell with portal/bare one-line page %.3f (goal <= 1.15)\n", s / b }'
awk -v s="$one_line_ms" -v b="$bare_ms" 'BEGIN { printf "ratio shell host alone/bare, same one-line page %.3f\n", s / b }'
awk -v s="$(median "$work/portal.txt" contentful_ms)" -v b="$(median "$work/bare.txt" contentful_ms)" \
  'BEGIN { printf "ratio by the engine'"'"'s first contentful paint, shell with portal/bare %.3f\n", s / b }'
echo "machine load at the end: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
echo "where the time goes (median ms from launch; entry: the portal's scripts fetched, parsed and run up to its entry; mounted: its first render done):"
printf '  %-22s %10s %8s %8s %8s %8s %10s %8s %6s\n' "" navigation html entry mounted parsed contentful painted fonts
for run in portal one-line bare; do
  printf '  %-22s' "$(case $run in portal) echo 'shell with portal';; one-line) echo 'shell host, one line';; bare) echo 'bare web view';; esac)"
  for f in navigation_ms html_ms entry_ms mounted_ms parsed_ms contentful_ms painted_ms fonts; do
    printf ' %*s' "$(case $f in navigation_ms|contentful_ms) echo 10;; fonts) echo 6;; *) echo 8;; esac)" "$(median "$work/$run.txt" "$f")"
  done
  echo
done
ui=$(field "$work/portal.txt" ui_peak_kb | tail -1)
bare_ui=$(field "$work/bare.txt" ui_peak_kb | tail -1)
children=$(median "$work/portal.txt" children_rss_kb)
echo "shell memory: peak ${ui} kB in the shell process (bare web view ${bare_ui} kB), ${children} kB in its web-view helper processes at first paint"
INNER
