#!/usr/bin/env bash
# Draws the skin pictures into resources/Resources.bundle/Images/ with
# scripts/make-skin.cpp (Qt Gui, offscreen). The PNGs are committed; run this
# again after changing the drawings.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O1 -fPIC scripts/make-skin.cpp $(pkg-config --cflags --libs Qt6Gui) -o "$work/make-skin"
QT_QPA_PLATFORM=offscreen "$work/make-skin" resources/Resources.bundle/Images
