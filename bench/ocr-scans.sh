#!/usr/bin/env bash
# Scanned pages by OCR: ten pages of a text PDF rendered at 300 dpi
# (pdftoppm) and wrapped as pictures into an image-only PDF, converted by
# paperlane-cli --ocr to .txt with 1 and 8 page workers, beside tesseract run
# on the same page images one after another (one thread each, as the
# converter's engines run), in one run. Prints seconds, seconds per page,
# pages per second and how many of the source's words (pdftotext) each read,
# in order.
#   bash bench/ocr-scans.sh [FILE.pdf [FIRST_PAGE]]
#   BUILD_DIR  build folder holding bin/paperlane-cli (default build)
#   THREADS    worker counts to time (default "1 8")
#   OCR_LANG   Tesseract languages of both (default deu: the default file is
#              a German book)
#   SCANNER=1  make the page images as a scanner does: turned 1.5 degrees,
#              noised and saved as JPEG of quality 70 (ImageMagick), wrapped
#              as they are with img2pdf
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
THREADS=${THREADS:-"1 8"}
PDF=${1:-../shared/corpus/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf}
FIRST=${2:-20}
LAST=$((FIRST + 9))
PAGES=10
OCR_LANG=${OCR_LANG:-deu}
DPI=300
CLI="$BUILD_DIR/bin/paperlane-cli"

for tool in "$CLI" pdftoppm pdftotext tesseract python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not found (build first; scripts/install-deps.sh installs the others)" >&2
    exit 1
  fi
done
[ -f "$PDF" ] || { echo "$PDF not found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pdftoppm -r $DPI -gray -png -f "$FIRST" -l "$LAST" "$PDF" "$work/page"
pdftotext -f "$FIRST" -l "$LAST" "$PDF" "$work/source.txt"
if [ "${SCANNER:-0}" = 1 ]; then
  for image in "$work"/page-*.png; do
    convert "$image" -background white -rotate 1.5 -seed 57 -attenuate 0.3 +noise Gaussian -colorspace Gray \
      -type Grayscale -density $DPI -units PixelsPerInch -quality 70 "${image%.png}.jpg"
    rm "$image"
  done
  img2pdf -o "$work/scan.pdf" "$work"/page-*.jpg
  SCANNED="turned 1.5 degrees, noised, JPEG 70"
else
  /usr/bin/python3 - "$work" $DPI <<'PY'
import glob, sys
from PIL import Image
work, dpi = sys.argv[1], float(sys.argv[2])
pages = [Image.open(p).convert("L") for p in sorted(glob.glob(work + "/page-*.png"))]
pages[0].save(work + "/scan.pdf", save_all=True, append_images=pages[1:], resolution=dpi)
PY
  SCANNED="clean"
fi

timed() { # command...: prints wall-clock seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.2f", $2 - $1}'
}

# Share of the source's words found in order in a text file.
words_read() {
  /usr/bin/python3 - "$work/source.txt" "$1" <<'PY'
import difflib, re, sys
def words(path):
    return re.findall(r"[a-z0-9]+", open(path, encoding="utf-8-sig", errors="replace").read().lower())
a, b = words(sys.argv[1]), words(sys.argv[2])
m = difflib.SequenceMatcher(None, a, b, autojunk=False)
print("%.1f %%" % (100.0 * sum(block.size for block in m.get_matching_blocks()) / max(1, len(a))))
PY
}

row() { # name seconds words
  awk -v name="$1" -v s="$2" -v p="$PAGES" -v w="$3" \
    'BEGIN {printf "%-30s %8.2f s %6.2f s/page %8.2f pages/s   words %s\n", name, s, s / p, p / s, w}'
}

echo "$(basename "$PDF") pages $FIRST-$LAST scanned at $DPI dpi ($SCANNED), $PAGES pages, on $(nproc) CPUs (load $(cut -d' ' -f1 /proc/loadavg))"
for n in $THREADS; do
  rm -rf "$work/out" && mkdir -p "$work/out"
  s=$(timed "$CLI" --ocr --lang "$OCR_LANG" --format txt --threads "$n" --output-dir "$work/out" "$work/scan.pdf")
  row "paperlane-cli --ocr -t $n" "$s" "$(words_read "$work/out/scan.txt")"
done
# The same page images, one tesseract after another, as a script would.
tess() {
  : >"$work/tesseract.txt"
  for image in "$work"/page-*.png "$work"/page-*.jpg; do
    [ -f "$image" ] || continue
    OMP_THREAD_LIMIT=1 tesseract "$image" - -l "$OCR_LANG" 2>/dev/null >>"$work/tesseract.txt"
  done
}
s=$(timed tess)
row "tesseract, page after page" "$s" "$(words_read "$work/tesseract.txt")"
