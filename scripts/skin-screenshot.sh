#!/usr/bin/env bash
# Shows the file list (three rows), a menu and the combo box with the real
# skin pictures under Xvfb and saves docs/skin.png. Needs a build (build/) and
# the xvfb package.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O1 -fPIC -Isrc scripts/skin-screenshot.cpp build/lib/libpaperlane_ui_controls.a \
    $(pkg-config --cflags --libs Qt6Widgets) -o "$work/skin-screenshot"
xvfb-run -a -s "-screen 0 1024x768x24" "$work/skin-screenshot" "$PWD/resources" docs/skin.png
