#!/usr/bin/env bash
# Speed of the text road in one table: paperlane-cli beside pdftotext
# (poppler-utils) and mutool draw -F txt (mupdf-tools) on GeoTopo (117 pages)
# to .txt and .docx with 1 and 8 page workers, a TeX manual (R's
# "An Introduction to R", 113 pages, from r-doc-pdf) to .txt with 1 worker,
# the 67 ICDAR 2013 files one process per file and in one call (1 and 8
# workers), and the start-up (--help, and a blank one-page PDF to .txt). Each
# figure is the best wall time of RUNS runs (start-up: of 10 × RUNS runs),
# with pages per second where it means something, and the least processor
# time of those runs; the one-worker .txt rows end with paperlane-cli's
# processor time as a multiple of pdftotext's. Outputs go to a scratch folder
# and are thrown away.
#   bash bench/text-road.sh [RUNS]        (RUNS default 2)
#   BUILD_DIR  build folder holding bin/paperlane-cli (default build)
#   CORPUS     corpus folder (default ../shared/corpus)
#   MANUAL     the TeX manual (default /usr/share/R/doc/manual/R-intro.pdf;
#              its row is left out when the file is missing)
#   INSTRUCTIONS=1  also counts the instructions (valgrind's callgrind) of
#              the one-worker .txt runs beside pdftotext's: figures a busy
#              machine does not disturb (a few minutes more)
#   REFERENCE_CLI  with INSTRUCTIONS=1, another build's paperlane-cli: the
#              TeX manual's instructions to .txt, .docx, .xlsx, .csv and .pptx on
#              one worker, ours beside that build's (an ordinary page's cost
#              of a change; the manual prints nothing over other text)
# Runs on a busy machine measure the machine: compare figures of one run (the
# processor times are the steadier ones there).
# Last counted with REFERENCE_CLI of 8594fce, R-intro on one worker (millions
# of instructions, ours / 8594fce's): .txt 3,019 / 3,014 (1.002×), .docx
# 5,297 / 5,284 (1.002×), .xlsx 3,895 / 4,026 (0.967×), .pptx 2,853 / 3,538
# (0.806×). The search for overprinted copies by place costs 128 M of them
# in .txt (235 M before its texts and elements were numbered by an open
# table and each band's first candidate was found in one pass over the
# text's runs, which a page gives nearly in order); what .txt spends
# beyond 8594fce elsewhere is mostly the letter spacing each string of
# glyphs is read for (noteLetterSpacing, about 28 M, and the comparisons of
# its runs' formatting, about 10 M) and the reading of stacked runs in a
# line's order (about 13 M).
# Counted again with REFERENCE_CLI of 8fed9e8 (ours / 8fed9e8's): .txt
# 3,049 / 3,024 (1.008×), .docx 5,337 / 5,300 (1.007×), .xlsx 2,874 / 3,896
# (0.738×), .csv 2,591 / 3,620 (0.716×), .pptx 2,865 / 2,856 (1.003×). The
# sheet's glyphs had cost a third more: each one made its face's names
# again (the style words cut from them) and registered its font anew.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
CORPUS=${CORPUS:-../shared/corpus}
RUNS=${1:-2}
CLI="$(realpath "$BUILD_DIR")/bin/paperlane-cli"
GEOTOPO="$CORPUS/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"
BLANK="$CORPUS/roundtrip-samples/demo-blank.pdf"
MANUAL=${MANUAL:-/usr/share/R/doc/manual/R-intro.pdf}

case "$RUNS" in ''|*[!0-9]*|0) echo "RUNS must be a positive whole number" >&2; exit 2 ;; esac
for tool in "$CLI" pdftotext pdfinfo mutool; do
  command -v "$tool" >/dev/null || { echo "$tool not found (build first; scripts/install-deps.sh installs the others)" >&2; exit 1; }
done
[ -f "$GEOTOPO" ] || { echo "$GEOTOPO not found (set CORPUS)" >&2; exit 1; }
mapfile -t ICDAR < <(find "$CORPUS/icdar2013" -name '*.pdf' | sort)
[ "${#ICDAR[@]}" -gt 0 ] || { echo "no ICDAR 2013 PDFs under $CORPUS/icdar2013" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The runner reads the user's settings: a fresh user, as a new user would run it.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"

pages_of() { pdfinfo "$1" | awk '/^Pages:/ {print $2}'; }
geotopo_pages=$(pages_of "$GEOTOPO")
icdar_pages=0
for f in "${ICDAR[@]}"; do icdar_pages=$((icdar_pages + $(pages_of "$f"))); done

# best N COMMAND...: the best wall time in seconds of N runs of the command
# (run in a fresh output folder each time), and after a blank the least
# processor time (user and system, of the command and what it starts) of
# those runs, which a busy machine disturbs less.
best() {
  local n=$1; shift
  local best_ns= best_cpu=
  local TIMEFORMAT='%U %S'
  for ((i = 0; i < n; i++)); do
    rm -rf "$work/out"; mkdir -p "$work/out"
    local start end cpu
    start=$(date +%s%N)
    { time "$@" >/dev/null 2>&1 || true; } 2>"$work/cpu"
    end=$(date +%s%N)
    cpu=$(awk '{printf "%.3f", $1 + $2}' "$work/cpu")
    local ns=$((end - start))
    if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
    if [ -z "$best_cpu" ] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN {exit !(a < b)}'; then best_cpu=$cpu; fi
  done
  awk -v ns="$best_ns" -v cpu="$best_cpu" 'BEGIN {printf "%.3f %.3f", ns / 1e9, cpu}'
}
# rate "WALL CPU" PAGES, ms "WALL CPU": the figures as the table shows them.
rate() { awk -v p="$2" -v t="$1" 'BEGIN {split(t, f, " "); printf "%.2f s (%d pages/s; CPU %.2f s)", f[1], p / f[1], f[2]}'; }
ms() { awk -v t="$1" 'BEGIN {split(t, f, " "); printf "%.0f ms (CPU %.0f ms)", f[1] * 1000, f[2] * 1000}'; }
# times "OURS" "THEIRS": our processor time as a multiple of theirs.
times() { awk -v a="$1" -v b="$2" 'BEGIN {split(a, x, " "); split(b, y, " "); printf "%.2f×", x[2] / y[2]}'; }

# One process per file, one after another.
each_ours() { for f in "${ICDAR[@]}"; do "$CLI" -f txt -o "$work/out" "$f"; done; }
each_pdftotext() { for f in "${ICDAR[@]}"; do pdftotext "$f" "$work/out/$(basename "$f" .pdf).txt"; done; }
each_mutool() { for f in "${ICDAR[@]}"; do mutool draw -q -F txt -o "$work/out/$(basename "$f" .pdf).txt" "$f"; done; }

ours_txt1=$(best "$RUNS" "$CLI" -f txt -t 1 -o "$work/out" "$GEOTOPO")
ours_docx1=$(best "$RUNS" "$CLI" -f docx -t 1 -o "$work/out" "$GEOTOPO")
ours_txt8=$(best "$RUNS" "$CLI" -f txt -t 8 -o "$work/out" "$GEOTOPO")
ours_docx8=$(best "$RUNS" "$CLI" -f docx -t 8 -o "$work/out" "$GEOTOPO")
pdftotext_geo=$(best "$RUNS" pdftotext "$GEOTOPO" "$work/out/g.txt")
mutool_geo=$(best "$RUNS" mutool draw -q -F txt -o "$work/out/g.txt" "$GEOTOPO")
if [ -f "$MANUAL" ]; then
  manual_pages=$(pages_of "$MANUAL")
  ours_manual=$(best "$RUNS" "$CLI" -f txt -t 1 -o "$work/out" "$MANUAL")
  pdftotext_manual=$(best "$RUNS" pdftotext "$MANUAL" "$work/out/m.txt")
  mutool_manual=$(best "$RUNS" mutool draw -q -F txt -o "$work/out/m.txt" "$MANUAL")
fi
ours_each=$(best "$RUNS" each_ours)
pdftotext_each=$(best "$RUNS" each_pdftotext)
mutool_each=$(best "$RUNS" each_mutool)
ours_call1=$(best "$RUNS" "$CLI" -f txt -t 1 -o "$work/out" "${ICDAR[@]}")
ours_call8=$(best "$RUNS" "$CLI" -f txt -t 8 -o "$work/out" "${ICDAR[@]}")
starts=$((RUNS * 10))
ours_help=$(best "$starts" "$CLI" --help)
ours_blank=$(best "$starts" "$CLI" -f txt -o "$work/out" "$BLANK")
pdftotext_blank=$(best "$starts" pdftotext "$BLANK" "$work/out/b.txt")
mutool_blank=$(best "$starts" mutool draw -q -F txt -o "$work/out/b.txt" "$BLANK")

echo "Best of $RUNS runs (start-up: of $starts); $(nproc) cores; $(date -u +%Y-%m-%dT%H:%MZ)"
echo
echo "| job | paperlane-cli | pdftotext | mutool draw -F txt |"
echo "|---|---|---|---|"
echo "| GeoTopo ($geotopo_pages pages) to .txt, 1 thread | $(rate "$ours_txt1" "$geotopo_pages"); $(times "$ours_txt1" "$pdftotext_geo") | $(rate "$pdftotext_geo" "$geotopo_pages") | $(rate "$mutool_geo" "$geotopo_pages") |"
if [ -f "$MANUAL" ]; then
  echo "| $(basename "$MANUAL") ($manual_pages pages, TeX) to .txt, 1 thread | $(rate "$ours_manual" "$manual_pages"); $(times "$ours_manual" "$pdftotext_manual") | $(rate "$pdftotext_manual" "$manual_pages") | $(rate "$mutool_manual" "$manual_pages") |"
fi
echo "| GeoTopo to .docx, 1 thread | $(rate "$ours_docx1" "$geotopo_pages") | – | – |"
echo "| GeoTopo to .txt / .docx, 8 threads | $(rate "$ours_txt8" "$geotopo_pages") / $(rate "$ours_docx8" "$geotopo_pages") | – | – |"
echo "| the ${#ICDAR[@]} ICDAR 2013 PDFs ($icdar_pages pages) to .txt, one process per file | $(rate "$ours_each" "$icdar_pages") | $(rate "$pdftotext_each" "$icdar_pages") | $(rate "$mutool_each" "$icdar_pages") |"
echo "| the same ${#ICDAR[@]} files in one call, 1 / 8 threads | $(rate "$ours_call1" "$icdar_pages") / $(rate "$ours_call8" "$icdar_pages") | – | – |"
echo "| start-up: \`--help\` / a blank one-page PDF to .txt | $(ms "$ours_help") / $(ms "$ours_blank"); $(times "$ours_blank" "$pdftotext_blank") | – / $(ms "$pdftotext_blank") | – / $(ms "$mutool_blank") |"

if [ "${INSTRUCTIONS:-0}" = 1 ]; then
  command -v valgrind >/dev/null || { echo "valgrind not found" >&2; exit 1; }
  # count COMMAND...: the instructions the command runs, in millions.
  count() {
    rm -rf "$work/out"; mkdir -p "$work/out"
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      awk '/Collected/ {printf "%.0f", $4 / 1e6}'
  }
  row() {   # label pdf
    local ours theirs
    ours=$(count "$CLI" -f txt -t 1 -o "$work/out" "$2")
    theirs=$(count pdftotext "$2" "$work/out/p.txt")
    echo "| $1 | $ours M | $theirs M | $(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f×", a / b}') |"
  }
  echo
  echo "| instructions, .txt on 1 thread | paperlane-cli | pdftotext | ratio |"
  echo "|---|---|---|---|"
  row "GeoTopo" "$GEOTOPO"
  [ -f "$MANUAL" ] && row "$(basename "$MANUAL")" "$MANUAL"
  row "a blank one-page PDF" "$BLANK"
  if [ -n "${REFERENCE_CLI:-}" ] && [ -f "$MANUAL" ]; then
    echo
    echo "| instructions, $(basename "$MANUAL") on 1 thread | paperlane-cli | $REFERENCE_CLI | ratio |"
    echo "|---|---|---|---|"
    for format in txt docx xlsx csv pptx; do
      ours=$(count "$CLI" -f "$format" -t 1 -o "$work/out" "$MANUAL")
      theirs=$(count "$REFERENCE_CLI" -f "$format" -t 1 -o "$work/out" "$MANUAL")
      echo "| .$format | $ours M | $theirs M | $(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.3f×", a / b}') |"
    done
  fi
fi
