#!/usr/bin/env bash
# The program's main job on the bundled sample: converts
# resources/samples/pdflatex-4-pages.pdf to PNG page images with the headless
# runner and prints where they are.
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
# The runner never overwrites: clear the previous demo's folder.
rm -rf "$OUT_DIR/pdflatex-4-pages"

# The runner prints "<input> -> <output>" for each converted file.
line=$("$CLI" --format png --set image.dpi=144 --output-dir "$OUT_DIR" "$SAMPLE")
output=${line##* -> }
echo "Converted $SAMPLE to PNG page images in:"
echo "  $(cd "$output" && pwd)"
for image in "$output"/*; do
  echo "    $(basename "$image")"
done
