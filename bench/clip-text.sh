#!/usr/bin/env bash
# Text under many clips: one page of 18,000 glyphs converted to .txt with 0,
# 1,000 and 3,000 clips in force (`W n`, all holding the text). The time per
# page should hardly grow with the number of clips: each glyph's clip test
# must not walk the clip list.
#   bash bench/clip-text.sh
#   BUILD_DIR  build folder holding bin/paperlane-cli (default build)
#   CLIPS      clip counts to time (default "0 1000 3000")
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
CLIPS=${CLIPS:-"0 1000 3000"}
CLI="$BUILD_DIR/bin/paperlane-cli"
[ -x "$CLI" ] || { echo "$CLI not found (build first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes a one-page PDF: the clips, then 120 lines of 150 Courier glyphs.
make_pdf() {
  python3 - "$1" "$2" <<'PY'
import sys
sys.path.insert(0, "bench")
from pdfobjects import write_pdf
clips, path = int(sys.argv[1]), sys.argv[2]
ops = [f"{i * 0.001:.3f} 0 1000 1000 re W n" for i in range(clips)]
ops.append("BT /F1 6 Tf 10 980 Td 8 TL")
line = "(" + ("word " * 30) + ") '"
ops += [line] * 120
ops.append("ET")
content = "\n".join(ops).encode()
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1000 1000] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
]
write_pdf(path, objects)
PY
}

printf '%8s %10s\n' clips seconds
for clips in $CLIPS; do
  pdf="$work/clips-$clips.pdf"
  make_pdf "$clips" "$pdf"
  rm -rf "$work/out"
  start=$(date +%s.%N)
  "$CLI" -f txt -t 1 -o "$work/out" "$pdf" >/dev/null 2>&1
  end=$(date +%s.%N)
  printf '%8s %10.2f\n' "$clips" "$(echo "$end - $start" | bc)"
done
