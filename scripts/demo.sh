#!/usr/bin/env bash
# The program's main job on the bundled sample: converts
# resources/samples/pdflatex-4-pages.pdf to a Word document with the headless
# runner, checks that the result is a readable package and prints where it is
# and how it begins.
#   BUILD_DIR  build folder holding bin/paperlane-cli (default build)
#   OUT_DIR    folder for the result (default $BUILD_DIR/demo)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT_DIR=${OUT_DIR:-$BUILD_DIR/demo}
SAMPLE=resources/samples/pdflatex-4-pages.pdf
CLI="$BUILD_DIR/bin/paperlane-cli"

if [ ! -x "$CLI" ]; then
  echo "$CLI not found: build first (bash scripts/build.sh)" >&2
  exit 1
fi
mkdir -p "$OUT_DIR"
# The runner never overwrites: clear the previous demo's result.
rm -f "$OUT_DIR/pdflatex-4-pages.docx"

# The runner prints "<input> -> <output>" for each converted file.
line=$("$CLI" --format docx --output-dir "$OUT_DIR" "$SAMPLE")
output=${line##* -> }
echo "Converted $SAMPLE to a Word document:"
echo "  $(cd "$(dirname "$output")" && pwd)/$(basename "$output")"
echo "Its parts:"
unzip -Z1 "$output" | sed 's/^/    /'
echo "Its first lines:"
# The last step reads to the end: one that stopped early (head) would close the
# pipe on the steps before it, and pipefail would fail the script.
unzip -p "$output" word/document.xml |
  sed -e '1s/^\xEF\xBB\xBF//' -e 's/<\/w:p>/\n/g' -e 's/<w:tab\/>/ /g' -e 's/<[^>]*>//g' |
  awk '/[^[:space:]]/ && shown < 5 { print "    " $0; ++shown }'
