#!/usr/bin/env bash
# PowerPoint output: the round trip PDF -> .pptx -> PDF of the round-trip corpus
# (bench/fidelity.sh with FORMAT=pptx: SSIM per file and the mean), the mean of
# the same round trip through .docx beside it, the speed of paperlane-cli
# -f pptx on GeoTopo (117 pages) at 1 and 8 threads, in pages per second, and
# pages of plots (a paper written by bench/plots-paper.py, GeoTopo's page 96
# drawn under slanted clips) to .pptx beside .docx on one worker, with the
# processor time in the program and in the system.
#   bash bench/pptx.sh [CORPUS]   (default ../shared/corpus)
#   BUILD_DIR  build folder holding bin/paperlane-cli (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
CORPUS=${1:-../shared/corpus}
CLI="$BUILD_DIR/bin/paperlane-cli"
GEOTOPO="$CORPUS/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"
[ -x "$CLI" ] || { echo "$CLI not found: build first" >&2; exit 1; }
[ -f "$GEOTOPO" ] || { echo "$GEOTOPO not found" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

FORMAT=pptx bash bench/fidelity.sh "$CORPUS/roundtrip-samples" | tee "$work/pptx.txt"
echo
echo "The same round trip through .docx:"
bash bench/fidelity.sh "$CORPUS/roundtrip-samples" >"$work/docx.txt"
printf "  %-10s %s\n" ".pptx" "$(grep '^mean SSIM' "$work/pptx.txt")"
printf "  %-10s %s\n" ".docx" "$(grep '^mean SSIM' "$work/docx.txt")"

echo
pages=$(pdfinfo "$GEOTOPO" | awk '/^Pages:/ {print $2}')
echo "Speed, GeoTopo ($pages pages) to .pptx, best of 3, on $(nproc) CPUs:"
for threads in 1 8; do
  best=""
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$CLI" -f pptx -t "$threads" -o "$work/speed" "$GEOTOPO" >/dev/null 2>&1
    end=$(date +%s.%N)
    rm -rf "$work/speed"
    best=$(awk -v b="$best" -v s="$start" -v e="$end" 'BEGIN {t = e - s; if (b == "" || t < b) b = t; print b}')
  done
  awk -v p="$pages" -v t="$best" -v n="$threads" 'BEGIN {printf "  %d thread(s): %.2f s, %.1f pages/s\n", n, t, p / t}'
done

echo
echo "Pages of plots to .pptx and .docx on one worker, best of 3 (seconds: elapsed, user, system):"
/usr/bin/python3 bench/plots-paper.py "$work/plots.pdf" 4
# Runs the CLI and prints "elapsed user system" of the fastest of three runs.
best_of_3() {
  local best="" line
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %U %S" -o "$work/time.txt" "$CLI" "$@" >/dev/null 2>&1
    line=$(tail -1 "$work/time.txt")
    rm -rf "$work/plots-out"
    best=$(printf "%s\n%s\n" "$best" "$line" | awk 'NF == 3' | sort -n | head -1)
  done
  echo "$best"
}
for source in "plots.pdf (4 pages)|$work/plots.pdf|1-4" "GeoTopo page 96|$GEOTOPO|96"; do
  IFS='|' read -r label pdf pages <<<"$source"
  for format in pptx docx; do
    printf "  %-22s %-5s %s\n" "$label" ".$format" \
      "$(best_of_3 -f "$format" -t 1 -p "$pages" -o "$work/plots-out" "$pdf")"
  done
done
