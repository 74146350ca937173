#!/usr/bin/env bash
# PowerPoint output: the round trip PDF -> .pptx -> PDF of the round-trip corpus
# (bench/fidelity.sh with FORMAT=pptx: SSIM per file and the mean), the mean of
# the same round trip through .docx beside it, and the speed of paperlane-cli
# -f pptx on GeoTopo (117 pages) at 1 and 8 threads, in pages per second.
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
