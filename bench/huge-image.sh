#!/usr/bin/env bash
# Memory and processor time of a page holding one huge one-bit image: a
# stencil mask of 9,000 × 10,400 samples (Flate-coded, a line drawing) drawn
# 3 × 3.6 inches in dark red, made here, as a scanned drawing in a book has
# it. Prints, per format, the processor time (user + system) and the peak
# memory of paperlane-cli on one page worker, beside pdftotext's and
# pdftoppm's (150 dpi) for the same page; a run above LIMIT_MB megabytes is
# marked and makes the exit status 1.
#   bash bench/huge-image.sh
#   BUILD_DIR  build folder holding bin/paperlane-cli (default build)
#   FORMATS    formats (default "txt docx html pptx xlsx png")
#   LIMIT_MB   peak memory allowed per run (default 150)
#   SAMPLES    "WIDTH HEIGHT" of the mask (default "9000 10400")
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
FORMATS=${FORMATS:-"txt docx html pptx xlsx png"}
LIMIT_MB=${LIMIT_MB:-150}
read -r WIDTH HEIGHT <<<"${SAMPLES:-9000 10400}"
CLI="$BUILD_DIR/bin/paperlane-cli"
[ -x "$CLI" ] || { echo "$CLI not found (build first)" >&2; exit 1; }
for tool in pdftotext pdftoppm; do
  command -v "$tool" >/dev/null || { echo "$tool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner reads the user's settings: a fresh user (pictures at 144 dpi).
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"

python3 - "$WIDTH" "$HEIGHT" "$work/huge-mask.pdf" <<'PY'
import sys, zlib
sys.path.insert(0, "bench")
from pdfobjects import write_pdf
width, height, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
row_bytes = (width + 7) // 8
frame, line = max(1, width // 100), max(1, width // 200)
# Bit 0 paints. Rows of a frame, a grid every tenth of the width, and the
# diagonal; made once per kind of row and joined.
def row(painted_spans):
    bits = bytearray(b"\xff" * row_bytes)
    for start, end in painted_spans:
        for x in range(max(0, start), min(width, end)):
            bits[x >> 3] &= ~(0x80 >> (x & 7)) & 0xff
    return bytes(bits)
full = row([(0, width)])
grid = [(k * width // 10 - line // 2, k * width // 10 + line // 2 + 1) for k in range(11)]
sides = [(0, frame), (width - frame, width)]
plain = row(sides + grid)
step = max(1, height // 10)
compressor = zlib.compressobj(6)
data = []
for y in range(height):
    if y < frame or y >= height - frame or y % step < line:
        r = full
    else:
        d = y * width // height
        r = bytearray(plain)
        for x in range(max(0, d - line), min(width, d + line)):
            r[x >> 3] &= ~(0x80 >> (x & 7)) & 0xff
        r = bytes(r)
    data.append(compressor.compress(r))
data.append(compressor.flush())
data = b"".join(data)
content = (b"q 0.6 0.1 0.1 rg 216 0 0 259.2 100 300 cm /Im1 Do Q\n"
           b"BT /F1 12 Tf 100 280 Td (A drawing above) Tj ET\n")
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
    b" /Resources << /XObject << /Im1 5 0 R >> /Font << /F1 6 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true /BitsPerComponent 1"
    b" /Filter /FlateDecode /Length %d >>\nstream\n" % (width, height, len(data)) + data + b"\nendstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
]
write_pdf(path, objects)
PY

# run LABEL COMMAND...: the processor time (user + system) and peak memory.
run() {
  local label=$1; shift
  rm -rf "$work/out"; mkdir -p "$work/out"
  /usr/bin/time -f '%U %S %M %x' -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
  local user system peak status
  read -r user system peak status <"$work/time" || { user=0; system=0; peak=0; status=?; }
  local mb=$((peak / 1024))
  local mark=""
  [ "$status" = 0 ] || mark=" (exit $status)"
  if [ "$mb" -gt "$LIMIT_MB" ]; then
    mark="$mark over ${LIMIT_MB} MB"
    over=1
  fi
  printf '%-26s %9s %8s%s\n' "$label" "$(awk -v u="$user" -v s="$system" 'BEGIN {printf "%.2f", u + s}')" "$mb" "$mark"
}

over=0
echo "A page with one ${WIDTH} × ${HEIGHT} stencil mask; one page worker"
printf '%-26s %9s %8s\n' run 'CPU s' 'peak MB'
for format in $FORMATS; do
  run "paperlane-cli $format" "$CLI" -f "$format" -t 1 -o "$work/out" "$work/huge-mask.pdf"
done
saved=$over
run "pdftotext" pdftotext "$work/huge-mask.pdf" "$work/out/page.txt"
run "pdftoppm -r 150 -png" pdftoppm -r 150 -png "$work/huge-mask.pdf" "$work/out/page"
exit "$saved"
