#!/usr/bin/env bash
# Page images at 144 dpi: paperlane-cli with 1, 2, 4 and 8 page workers beside
# pdftoppm (poppler-utils) and mutool draw (mupdf-tools), on the same file, in
# one run. Prints seconds and pages per second of each.
#   bash bench/page-images.sh [FILE.pdf]
#   BUILD_DIR  build folder holding bin/paperlane-cli (default build)
#   THREADS    worker counts to time (default "1 2 4 8")
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
THREADS=${THREADS:-"1 2 4 8"}
PDF=${1:-../shared/corpus/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf}
CLI="$BUILD_DIR/bin/paperlane-cli"
DPI=144

for tool in "$CLI" pdftoppm mutool pdfinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not found (build first; scripts/install-deps.sh installs the others)" >&2
    exit 1
  fi
done
[ -f "$PDF" ] || { echo "$PDF not found" >&2; exit 1; }
pages=$(pdfinfo "$PDF" | awk '/^Pages:/ {print $2}')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the command in a fresh output folder; prints its wall-clock seconds.
timed() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.2f", $2 - $1}'
}

row() { # name seconds
  awk -v name="$1" -v s="$2" -v p="$pages" 'BEGIN {printf "%-28s %8.2f s %8.1f pages/s\n", name, s, p / s}'
}

echo "$(basename "$PDF"): $pages pages to PNG at $DPI dpi on $(nproc) CPUs (load $(cut -d' ' -f1 /proc/loadavg))"
for n in $THREADS; do
  s=$(timed "$CLI" --format png --threads "$n" --set image.dpi=$DPI --output-dir "$work/out" "$PDF")
  count=$(find "$work/out" -name '*.PNG' | wc -l)
  [ "$count" -eq "$pages" ] || { echo "paperlane-cli wrote $count of $pages pages" >&2; exit 1; }
  row "paperlane-cli -t $n" "$s"
done
row "pdftoppm -png -r $DPI" "$(timed pdftoppm -png -r $DPI "$PDF" "$work/out/page")"
row "mutool draw -r $DPI" "$(timed mutool draw -q -r $DPI -o "$work/out/page%d.png" "$PDF")"
