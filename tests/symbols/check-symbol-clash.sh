#!/usr/bin/env bash
# Fails when a function defined in our libraries or programs has the same
# mangled name as one libpoppler.so exports: the dynamic linker would then
# bind Poppler's own calls to our code. Only strong definitions count: weak
# ones (inline members and vtables of Poppler's own classes, emitted from its
# headers) are the same code Poppler has and yield to its copy.
set -euo pipefail
build_dir=${1:?usage: check-symbol-clash.sh BUILD_DIR}

libdir=$(pkg-config --variable=libdir poppler)
poppler=$(readlink -f "$libdir/libpoppler.so")
[ -f "$poppler" ] || { echo "libpoppler.so not found in $libdir"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

nm -D --defined-only "$poppler" | awk 'NF>=3 && $2 ~ /^[TtWwVviuDBR]$/ {print $3}' | sort -u > "$tmp/poppler"

: > "$tmp/ours.raw"
shopt -s nullglob
for lib in "$build_dir"/lib/libpaperlane_*.a; do
  nm --defined-only -g "$lib" 2>/dev/null | awk 'NF>=3 && $2 ~ /^[TDBRu]$/ {print $3}' >> "$tmp/ours.raw"
done
for prog in "$build_dir"/bin/*; do
  [ -f "$prog" ] && [ -x "$prog" ] || continue
  # Programs: functions only. Data a program uses from a library shows up as
  # defined there (a copy relocation), but it is still the library's object.
  file -b "$prog" 2>/dev/null | grep -q ELF || continue
  nm -D --defined-only "$prog" 2>/dev/null | awk 'NF>=3 && $2 ~ /^[Tu]$/ {print $3}' >> "$tmp/ours.raw"
done
sort -u "$tmp/ours.raw" > "$tmp/ours"

count=$(wc -l < "$tmp/ours")
if [ "$count" -eq 0 ]; then
  echo "no symbols of ours found under $build_dir: is the build there?"
  exit 1
fi

comm -12 "$tmp/poppler" "$tmp/ours" > "$tmp/clash"
# Instantiations and statics of the standard library are shared by everyone
# who includes its headers; only names of our own matter.
paste "$tmp/clash" <(c++filt < "$tmp/clash") \
  | grep -v -P '\t((guard variable|typeinfo|typeinfo name|vtable|VTT|construction vtable) for )?(\S+ )?(std::|__gnu_cxx::|__cxxabiv1::)' \
  | cut -f1 > "$tmp/clash.own" || true

if [ -s "$tmp/clash.own" ]; then
  echo "Symbols of ours that clash with libpoppler.so:"
  c++filt < "$tmp/clash.own" | head -50
  exit 1
fi
echo "checked $count symbols of ours against $(wc -l < "$tmp/poppler") of Poppler: no clash"
