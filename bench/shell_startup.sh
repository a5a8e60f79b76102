#!/usr/bin/env bash
# Shell start-up: time from launch to the first painted start page, the real shell against a
# bare WebKitGTK window showing a one-line page from a custom scheme (median of 9 runs each,
# interleaved, after one warm-up of each), plus the shell's memory. Runs under Xvfb.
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
once() { "$1" "$work/$(basename "$1")" "$(date +%s%N)"; }
once "$probe" > /dev/null
once "$bare" > /dev/null
for run in 1 2 3 4 5 6 7 8 9; do
  once "$probe" >> "$work/shell.txt"
  once "$bare" >> "$work/bare.txt"
done
median() { awk -v f="$2" '{ for (i = 1; i < NF; i++) if ($i == f) print $(i + 1) }' "$1" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
shell_ms=$(median "$work/shell.txt" paint_ms)
bare_ms=$(median "$work/bare.txt" paint_ms)
echo "start to first paint: shell ${shell_ms} ms, bare web view ${bare_ms} ms (median of 9)"
awk -v s="$shell_ms" -v b="$bare_ms" 'BEGIN { printf "ratio shell/bare %.3f (goal <= 1.15)\n", s / b }'
ui=$(awk '{ for (i = 1; i < NF; i++) if ($i == "ui_peak_kb") print $(i + 1) }' "$work/shell.txt" | sort -n | tail -1)
children=$(median "$work/shell.txt" children_rss_kb)
bare_ui=$(awk '{ for (i = 1; i < NF; i++) if ($i == "ui_peak_kb") print $(i + 1) }' "$work/bare.txt" | sort -n | tail -1)
echo "shell memory: peak ${ui} kB in the shell process (bare web view ${bare_ui} kB), ${children} kB in its web-view helper processes at first paint"
INNER
