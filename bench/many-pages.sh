#!/usr/bin/env bash
# Time and peak memory against the page count: a PDF of PAGES pages (made by
# bench/make-many-pages.py, one line of text a page in a balanced page tree)
# converted whole to .txt, and only its first and its last ten pages. A page
# is looked up in about the same time wherever it stands, so the whole run
# grows with the page count, not with its square; converting ten pages costs
# about the same at the start and at the end of the file (what the parser
# keeps of the page tree up to a page still grows with the pages before it).
#   bash bench/many-pages.sh
#   BUILD_DIR  build folder holding bin/paperlane-cli (default build)
#   PAGES      pages of the made PDF (default 100000; the PDF is about 290
#              bytes a page)
#   WHOLE      1 (default): also convert the whole file
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
PAGES=${PAGES:-100000}
WHOLE=${WHOLE:-1}
CLI="$BUILD_DIR/bin/paperlane-cli"
[ -x "$CLI" ] || { echo "$CLI not found (build first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"

python3 bench/make-many-pages.py "$PAGES" "$work/many.pdf"
printf '%-28s %10s %10s\n' run seconds peak-MB
measure() {
  local name=$1; shift
  rm -rf "$work/out"
  /usr/bin/time -f '%e %M' -o "$work/time" "$CLI" -f txt -o "$work/out" "$@" "$work/many.pdf" >/dev/null 2>&1 ||
    echo "$name: the run failed" >&2
  read -r seconds kb <"$work/time"
  printf '%-28s %10s %10d\n' "$name" "$seconds" $((kb / 1024))
}
measure "first ten pages" -p 1-10
measure "last ten pages" -p "$((PAGES - 9))-$PAGES"
if [ "$WHOLE" = 1 ]; then
  measure "all $PAGES pages"
fi
