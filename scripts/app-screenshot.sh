#!/usr/bin/env bash
# Pictures of the desktop program under Xvfb: docs/main-window.png (two files
# in the list) and docs/preferences.png (the preferences dialog with no
# settings file). Needs a configured build (build/) and the xvfb package.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target paperlane-screenshot >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
xvfb-run -a -s "-screen 0 1280x800x24" build/bin/paperlane-screenshot \
  docs/main-window.png docs/preferences.png \
  "$PWD/tests/fixtures/pdf/gs-shapes.pdf" "$PWD/tests/fixtures/pdf/libreoffice-form.pdf"
echo "wrote docs/main-window.png and docs/preferences.png"
