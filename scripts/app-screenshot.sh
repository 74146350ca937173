#!/usr/bin/env bash
# Pictures of the desktop program under Xvfb, into docs/: empty.png (no files
# yet), main-window.png (three files in the list), converting.png (the list
# while they convert to Word) and preferences.png. Needs a configured build
# (build/), the xvfb package and the shared corpus (CORPUS, default
# ../shared/corpus beside the repository).
set -euo pipefail
cd "$(dirname "$0")/.."
corpus=${CORPUS:-../shared/corpus}
cmake --build build --target paperlane-screenshot >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
xvfb-run -a -s "-screen 0 1280x800x24" build/bin/paperlane-screenshot docs \
  "$PWD/tests/fixtures/pdf/gs-shapes.pdf" "$PWD/tests/fixtures/pdf/libreoffice-form.pdf" \
  "$corpus/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"
echo "wrote docs/empty.png, docs/main-window.png, docs/converting.png and docs/preferences.png"
