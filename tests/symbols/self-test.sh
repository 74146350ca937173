#!/usr/bin/env bash
# The clash check must fail on a library that redefines a Poppler member.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/lib"
cat > "$tmp/clash.cpp" <<'CPP'
#include <Object.h>
Object Object::copy() const { return Object(); }
CPP
c++ -std=c++20 $(pkg-config --cflags poppler) -c "$tmp/clash.cpp" -o "$tmp/clash.o"
ar rcs "$tmp/lib/libpaperlane_planted.a" "$tmp/clash.o"
if bash "$here/check-symbol-clash.sh" "$tmp" > "$tmp/out" 2>&1; then
  echo "the check passed a library that redefines Object::copy"
  exit 1
fi
grep -q 'Object::copy() const' "$tmp/out" || { cat "$tmp/out"; exit 1; }
echo "planted clash found"
