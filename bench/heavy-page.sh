#!/usr/bin/env bash
# Memory and time of one heavy vector page in every format: the corpus's
# heavy pages (a datasheet of about 3,600 clip paths and 50,000 curve
# segments), and a page made here of the same kind (thousands of filled
# curves, each in its own clip, all under one clip of thousands of small
# ellipses); and pages of overprint piles made here (words drawn thousands
# of times at one place: their copies are found by place, a cost that grows
# with the count of copies, not its square). Prints per file and format the wall and processor seconds
# (user + system; the steadier figure on a busy machine), peak memory and
# minor page faults of paperlane-cli on one page worker (faults cost about
# 10 microseconds each on a virtual machine, and a busy machine does not
# disturb their count), and beside them pdftotext's on the same
# file: the .txt run's processor time as a multiple of pdftotext's, every
# other format's as a multiple of the .txt run's. A run above LIMIT_MB
# megabytes is marked and makes the exit status 1. A .docx run above twice its
# .txt run's processor time is marked "over 2× goal" (the exit status stays).
# Last measured on the datasheet (bug1721218_reduced.pdf), one worker pinned
# to one core of a quiet machine, least of fifteen runs: .txt 0.13 s
# (pdftotext 0.33 s), .docx 0.25 s (1.9× the .txt; the build before this
# round 0.18 s and 0.42 s, 2.3×); peak 52 MB .txt, 73 MB .docx; 2,950 and
# 3,150 page faults (6,560 and 12,980 before the programs asked the
# allocator for 2 MB pages, cmake/AllocatorOptions.c: without them the
# .docx is still 2.1× its .txt). The made page: .txt 0.08 s, .docx 0.24 s
# (0.46 s before its small pictures were held in memory until zipped).
# Counted by callgrind: datasheet .txt 873 M instructions, .docx 2,441 M (of
# which about 400 M are pixman clearing a 24 KB scanline buffer at each of
# the 16,500 gradient fills, counted byte by byte: a string instruction, not
# time it takes); made page .txt 372 M, .docx 1,860 M.
# The overprint pile of 40,000 copies, one page worker, least of three runs:
# .txt 0.51 s, .docx 0.43 s, .xlsx 0.45 s of processor time (10,000 copies:
# 0.20, 0.16, 0.17 s); 8a54c0b, a round earlier, 0.42 s and 0.38 s for
# .txt and .docx; when each copy was compared with every other, one run:
# 6.6 s, 6.3 s and 1.5 s (10,000: 0.57, 0.66, 0.24 s).
#   bash bench/heavy-page.sh
#   BUILD_DIR  build folder holding bin/paperlane-cli (default build)
#   CORPUS     corpus folder (default ../shared/corpus; its heavy/ PDFs)
#   FORMATS    formats (default "txt docx html pptx xlsx csv png")
#   LIMIT_MB   peak memory allowed per run (default 300)
#   FIGURES    ellipses of the made page's clip and shapes under it (default 3000)
#   PILES      copies in all of the made overprint piles, a page for each
#              count (default "10000 40000"; empty for none)
#   RUNS       runs of each command, the one of least processor time shown
#              (default 5: one run's time on a shared machine wanders by a
#              third); the peak is the largest of the runs
#   INSTRUCTIONS=1  also counts the instructions (valgrind's callgrind) of
#              each file's .txt run beside pdftotext's: figures a busy machine
#              does not disturb (processor times on a loaded machine grow
#              with its page faults and cache misses)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
CORPUS=${CORPUS:-../shared/corpus}
FORMATS=${FORMATS:-"txt docx html pptx xlsx csv png"}
LIMIT_MB=${LIMIT_MB:-300}
FIGURES=${FIGURES:-3000}
PILES=${PILES:-"10000 40000"}
RUNS=${RUNS:-5}
CLI="$BUILD_DIR/bin/paperlane-cli"
[ -x "$CLI" ] || { echo "$CLI not found (build first)" >&2; exit 1; }
command -v pdftotext >/dev/null || { echo "pdftotext not found (scripts/install-deps.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$FIGURES" "$work/clipped-figures.pdf" <<'PY'
import sys
sys.path.insert(0, "bench")
from pdfobjects import write_pdf
figures, path = int(sys.argv[1]), sys.argv[2]
ops = []
# One clip of many small ellipses (four curves each) over the page.
k = 0.5523
for i in range(figures):
    x, y, r = 20 + (i % 60) * 9.5, 40 + (i // 60) * 14.0, 3.0
    ops.append(f"{x + r:.2f} {y:.2f} m "
               f"{x + r:.2f} {y + k * r:.2f} {x + k * r:.2f} {y + r:.2f} {x:.2f} {y + r:.2f} c "
               f"{x - k * r:.2f} {y + r:.2f} {x - r:.2f} {y + k * r:.2f} {x - r:.2f} {y:.2f} c "
               f"{x - r:.2f} {y - k * r:.2f} {x - k * r:.2f} {y - r:.2f} {x:.2f} {y - r:.2f} c "
               f"{x + k * r:.2f} {y - r:.2f} {x + r:.2f} {y - k * r:.2f} {x + r:.2f} {y:.2f} c h")
ops.append("W n")
# Under it, each shape in a clip of its own.
for i in range(figures):
    x, y = 15 + (i % 60) * 9.5, 35 + (i // 60) * 14.0
    ops.append(f"q {x:.2f} {y:.2f} 10 10 re W n {0.2 + (i % 7) * 0.1:.1f} 0.3 0.5 rg "
               f"{x:.2f} {y:.2f} m {x + 8:.2f} {y + 2:.2f} {x + 9:.2f} {y + 9:.2f} {x + 2:.2f} {y + 8:.2f} c f Q")
content = "\n".join(ops).encode()
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
]
write_pdf(path, objects)
PY

# Overprint piles of COPIES copies in all: two words, each drawn half as
# many times at one place of its own, the two in turn (each copy a text
# object of its own, so that no copy joins the run before it as glyphs
# printed over it: the pages' runs are searched for copies).
for copies in $PILES; do
  python3 - "$copies" "$work/overprint-$copies.pdf" <<'PY'
import sys
sys.path.insert(0, "bench")
from pdfobjects import write_pdf
copies, path = int(sys.argv[1]), sys.argv[2]
ops = ["BT /F1 12 Tf 72 740 Td (A page under two piles of copies) Tj ET"]
ops += ["BT /F1 12 Tf 72 700 Td (Overprinted) Tj ET BT /F1 12 Tf 300 400 Td (Stamp) Tj ET"] * (copies // 2)
content = "\n".join(ops).encode()
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
    b" /Resources << /Font << /F1 5 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
]
write_pdf(path, objects)
PY
done

pdfs=("$work/clipped-figures.pdf")
for copies in $PILES; do
  pdfs+=("$work/overprint-$copies.pdf")
done
for pdf in "$CORPUS"/heavy/*.pdf; do
  [ -f "$pdf" ] && pdfs+=("$pdf")
done

# measure COMMAND...: "wall cpu peakMB faults status" of one run (faults:
# the minor page faults, a figure a busy machine does not disturb).
# Of RUNS runs, the one of least processor time, with the largest peak.
measure() {
  local best="" top=0 run wall user system peak faults status cpu
  for ((run = 0; run < RUNS; run++)); do
    /usr/bin/time -f '%e %U %S %M %R %x' -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
    read -r wall user system peak faults status <"$work/time" ||
      { wall=?; user=0; system=0; peak=0; faults=?; status=?; }
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN {printf "%.2f", u + s}')
    [ "$peak" -gt "$top" ] && top=$peak
    if [ -z "$best" ] || awk -v a="$cpu" -v b="${best%% *}" 'BEGIN {exit !(a < b)}'; then
      best="$cpu $wall $faults $status"
    fi
  done
  read -r cpu wall faults status <<<"$best"
  echo "$wall $cpu $((top / 1024)) $faults $status"
}
# multiple A B: A as a multiple of B.
multiple() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.1f×", a / b; else printf "–"}'; }

over=0
printf '%-28s %-9s %8s %8s %8s %8s  %s\n' file format 'wall s' 'CPU s' 'peak MB' faults 'CPU ratio'
for pdf in "${pdfs[@]}"; do
  name=$(basename "$pdf")
  read -r wall cpu mb faults status < <(measure pdftotext "$pdf" "$work/pdftotext.txt")
  printf '%-28s %-9s %8s %8s %8s %8s\n' "$name" pdftotext "$wall" "$cpu" "$mb" "$faults"
  reference=$cpu
  txt_cpu=""
  for format in $FORMATS; do
    rm -rf "$work/out"
    read -r wall cpu mb faults status < <(measure "$CLI" -f "$format" -t 1 -o "$work/out" "$pdf")
    mark=""
    [ "$status" = 0 ] || mark=" (exit $status)"
    if [ "$mb" -gt "$LIMIT_MB" ]; then
      mark="$mark over ${LIMIT_MB} MB"
      over=1
    fi
    if [ "$format" = txt ]; then
      ratio="$(multiple "$cpu" "$reference") pdftotext"
      txt_cpu=$cpu
    elif [ -n "$txt_cpu" ]; then
      ratio="$(multiple "$cpu" "$txt_cpu") .txt"
      if [ "$format" = docx ] && awk -v a="$cpu" -v b="$txt_cpu" 'BEGIN {exit !(a > 2 * b)}'; then
        mark="$mark over 2× goal"
      fi
    else
      ratio=""
    fi
    printf '%-28s %-9s %8s %8s %8s %8s  %s%s\n' "$name" "$format" "$wall" "$cpu" "$mb" "$faults" "$ratio" "$mark"
  done
done
if [ "${INSTRUCTIONS:-0}" = 1 ]; then
  command -v valgrind >/dev/null || { echo "valgrind not found" >&2; exit 1; }
  # count COMMAND...: the instructions the command runs, in millions.
  count() {
    rm -rf "$work/out"
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      awk '/Collected/ {printf "%.0f", $4 / 1e6}'
  }
  echo
  printf '%-28s %14s %14s  %s\n' file 'paperlane M' 'pdftotext M' ratio
  for pdf in "${pdfs[@]}"; do
    ours=$(count "$CLI" -f txt -t 1 -o "$work/out" "$pdf")
    theirs=$(count pdftotext "$pdf" "$work/pdftotext.txt")
    printf '%-28s %14s %14s  %s\n' "$(basename "$pdf")" "$ours" "$theirs" \
      "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {if (b > 0) printf "%.2f×", a / b}')"
  done
fi
exit "$over"
