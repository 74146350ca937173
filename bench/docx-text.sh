#!/usr/bin/env bash
# GeoTopo to .txt and .docx: paperlane-cli with 1 and 8 page workers beside
# pdftotext (poppler-utils) on the same file, in one run. Prints the best wall
# time of RUNS runs and pages per second of each, then the Levenshtein ratio of
# each tool's text against the hand-checked text, and the corpus README's
# figures for other tools.
#   bash bench/docx-text.sh [RUNS]        (RUNS default 3)
#   BUILD_DIR  build folder holding bin/paperlane-cli (default build)
#   PDF        file to convert (default the GeoTopo book of the corpus)
#   TRUTH      its true text (default ../shared/corpus/text-truth/GeoTopo-book.txt)
# The ratio is python3-levenshtein's Levenshtein.ratio(text, truth) on the raw
# UTF-8 text, as the corpus README measures it; a second column gives the same
# ratio after collapsing every run of blanks (spaces, tabs, line ends) to one
# space, done identically for every tool.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${1:-3}
CORPUS=../shared/corpus
PDF=${PDF:-$CORPUS/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf}
TRUTH=${TRUTH:-$CORPUS/text-truth/GeoTopo-book.txt}
CLI="$BUILD_DIR/bin/paperlane-cli"
PY=/usr/bin/python3   # Debian's, with python3-levenshtein

case "$RUNS" in ''|*[!0-9]*|0) echo "RUNS must be a positive whole number" >&2; exit 2 ;; esac
for tool in "$CLI" pdftotext pdfinfo "$PY"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not found (build first; scripts/install-deps.sh installs the others)" >&2
    exit 1
  fi
done
"$PY" -c 'import Levenshtein' 2>/dev/null || { echo "python3-levenshtein missing" >&2; exit 1; }
[ -f "$PDF" ] || { echo "$PDF not found" >&2; exit 1; }
[ -f "$TRUTH" ] || { echo "$TRUTH not found" >&2; exit 1; }
pages=$(pdfinfo "$PDF" | awk '/^Pages:/ {print $2}')
name=$(basename "$PDF" .pdf)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the command RUNS times, each in a fresh output folder $work/out, and
# prints the best wall-clock seconds. The last run's output stays in $work/out.
best_of() {
  local best="" start end s i
  for ((i = 0; i < RUNS; i++)); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/stderr" || { tail -n 20 "$work/stderr" >&2; echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    s=$(echo "$start $end" | awk '{printf "%.3f", $2 - $1}')
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN {exit !(a + 0 < b + 0)}'; then best=$s; fi
  done
  echo "$best"
}

# Times one tool and keeps the output of its last run as $work/LABEL; a failed
# or empty conversion is timed as "failed" (stops the run for the references).
declare -A secs
timed() { # key output-in-out label must|may command...
  local key=$1 out=$2 label=$3 need=$4 s
  shift 4
  if s=$(best_of "$@") && [ -s "$work/out/$out" ]; then
    secs[$key]=$s
    mv "$work/out/$out" "$work/$label"
  else
    secs[$key]=failed
    [ -z "$s" ] || echo "no $out from: $*" >&2
    [ "$need" = may ] || exit 1
  fi
}

echo "$name.pdf: $pages pages on $(nproc) CPUs (load $(cut -d' ' -f1 /proc/loadavg)), best of $RUNS runs"
for fmt in txt docx; do
  for n in 1 8; do
    timed "$fmt-$n" "$name.$fmt" "paperlane-$n.$fmt" may \
      "$CLI" --format "$fmt" --threads "$n" --output-dir "$work/out" "$PDF"
  done
done
timed pdftotext p.txt pdftotext.txt must pdftotext "$PDF" "$work/out/p.txt"
timed layout p.txt pdftotext-layout.txt must pdftotext -layout "$PDF" "$work/out/p.txt"

# The ratio of every text in parallel (each takes tens of seconds on a book).
same_text=no
cmp -s "$work/paperlane-1.txt" "$work/paperlane-8.txt" 2>/dev/null && same_text=yes
texts=("$work/pdftotext.txt" "$work/pdftotext-layout.txt")
[ ! -f "$work/paperlane-1.txt" ] || texts+=("$work/paperlane-1.txt")
[ "$same_text" = yes ] || [ ! -f "$work/paperlane-8.txt" ] || texts+=("$work/paperlane-8.txt")
"$PY" - "$TRUTH" "${texts[@]}" >"$work/ratios" <<'EOF'
import sys
from multiprocessing import Pool
import Levenshtein

def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()

def ratios(path):
    truth, text = read(sys.argv[1]), read(path)
    collapse = lambda s: " ".join(s.split())
    return path, Levenshtein.ratio(text, truth), Levenshtein.ratio(collapse(text), collapse(truth))

if __name__ == "__main__":
    with Pool(min(len(sys.argv) - 2, 8)) as pool:
        for path, raw, collapsed in pool.map(ratios, sys.argv[2:]):
            print(path, "%.4f" % raw, "%.4f" % collapsed)
EOF
ratio() { awk -v f="$work/$1" -v c="$2" '$1 == f {print $c}' "$work/ratios"; }
ratio8() { if [ "$same_text" = yes ]; then ratio paperlane-1.txt "$1"; else ratio paperlane-8.txt "$1"; fi; }

row() { # name seconds [raw ratio] [collapsed ratio]
  if [ "$2" = failed ]; then printf "%-28s %10s\n" "$1" failed; return; fi
  awk -v name="$1" -v s="$2" -v p="$pages" -v r="${3:-}" -v c="${4:-}" \
    'BEGIN {printf "%-28s %8.2f s %8.1f pages/s %10s %12s\n", name, s, p / s, r, c}'
}
echo
printf "%-28s %10s %16s %10s %12s\n" "" "seconds" "speed" "ratio raw" "blanks 1 sp"
row "paperlane-cli -f txt -t 1" "${secs[txt-1]}" "$(ratio paperlane-1.txt 2)" "$(ratio paperlane-1.txt 3)"
row "paperlane-cli -f txt -t 8" "${secs[txt-8]}" "$(ratio8 2)" "$(ratio8 3)"
row "paperlane-cli -f docx -t 1" "${secs[docx-1]}"
row "paperlane-cli -f docx -t 8" "${secs[docx-8]}"
row "pdftotext" "${secs[pdftotext]}" "$(ratio pdftotext.txt 2)" "$(ratio pdftotext.txt 3)"
row "pdftotext -layout" "${secs[layout]}" "$(ratio pdftotext-layout.txt 2)" "$(ratio pdftotext-layout.txt 3)"
[ "$same_text" = yes ] || echo "note: the .txt of -t 8 is not that of -t 1"
awk -v a="${secs[txt-1]}" -v b="${secs[docx-1]}" -v p="${secs[pdftotext]}" \
  'function x(t) {return t == "failed" ? "failed" : sprintf("%.1fx", t / p)}
   BEGIN {printf "single-threaded time against pdftotext: .txt %s, .docx %s (aim: within 3x)\n", x(a), x(b)}'
echo "ratio: Levenshtein.ratio(text, $(basename "$TRUTH")); raw = the text as written (nothing"
echo "normalised); blanks 1 sp = every run of spaces, tabs and line ends made one space, in"
echo "both texts, identically for every tool."

# The other tools' figures, as the corpus README states them.
echo
echo "Other tools (from $CORPUS/README.md; one 8-core machine, one thread unless said):"
"$PY" - "$CORPUS/README.md" <<'EOF'
import re, sys
found = 0
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.match(r"- (Text of GeoTopo|Speed on GeoTopo)[^:]*:\s*(.*)", line.strip())
    if not m:
        continue
    found += 1
    head = "ratio" if m.group(1).startswith("Text") else "pages/s"
    sep = ", " if head == "ratio" else "; "
    for item in m.group(2).rstrip(".").split(sep):
        name, _, value = item.rpartition(" ")
        if name.endswith(" under"):
            name, value = name[: -len(" under")], "under " + value
        print("  %-62s %8s %s" % (name.replace("`", ""), value, head))
if found < 2:
    print("  (figures not found in the README)")
EOF
