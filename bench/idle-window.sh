#!/usr/bin/env bash
# The desktop window at rest: its resident memory once it has sat idle for
# SETTLE seconds (default 10), and the processor time it takes over the next
# WATCH seconds (default 30), under Xvfb with a window manager (openbox, when
# installed), with an empty list and a fresh home. Each of RUNS runs (default
# 5) starts the program anew; the least, the middle and the most are printed.
# MALLOC_CONF=thp:never in the environment gives the figures without the
# allocator's 2 MB pages. Needs a build (build/bin/paperlane) and the xvfb
# package.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$PWD/build/bin/paperlane
runs=${RUNS:-5}
settle=${SETTLE:-10}
watch=${WATCH:-30}
[[ -x $program ]] || { echo "no $program: build first" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (the xvfb package)" >&2; exit 1; }
if ! command -v openbox >/dev/null; then
  echo "note: no openbox, so no window manager: the window is measured without one" >&2
fi

# One run inside its own X server; prints "KB ticks".
one_run() {
  local home
  home=$(mktemp -d)
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
    xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
      if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & manager=$!; sleep 1; fi
      "$0" >/dev/null 2>&1 & program=$!
      sleep "$1"
      kb=$(awk "/^VmRSS:/ {print \$2}" /proc/$program/status)
      ticks() { awk "{print \$14 + \$15}" /proc/$program/stat; }
      before=$(ticks); sleep "$2"; after=$(ticks)
      echo "$kb $((after - before))"
      kill $program; wait $program 2>/dev/null || true
      [[ -n ${manager:-} ]] && kill $manager
      true' "$program" "$settle" "$watch"
  rm -rf "$home"
}

results=()
for ((run = 1; run <= runs; run++)); do
  results+=("$(one_run)")
done
hz=$(getconf CLK_TCK)
middle=$(((runs + 1) / 2))
kb=($(printf '%s\n' "${results[@]}" | awk '{print $1}' | sort -n))
ticks=($(printf '%s\n' "${results[@]}" | awk '{print $2}' | sort -n))
awk -v hz="$hz" -v settle="$settle" -v watch="$watch" -v runs="$runs" \
    -v least="${kb[0]}" -v middle="${kb[middle - 1]}" -v most="${kb[runs - 1]}" \
    -v cpu="${ticks[middle - 1]}" -v cpumost="${ticks[runs - 1]}" 'BEGIN {
  printf "idle window after %d s: resident %.1f MB (least %.1f, most %.1f of %d runs); processor over the next %d s: %.2f s (most %.2f)\n",
    settle, middle / 1024, least / 1024, most / 1024, runs, watch, cpu / hz, cpumost / hz
}'
