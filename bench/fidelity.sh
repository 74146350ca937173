#!/usr/bin/env bash
# Round trip PDF -> .docx (or .pptx) -> PDF: converts every PDF of the round-trip
# corpus to .docx with paperlane-cli, turns all the .docx back into PDF with one headless
# LibreOffice call, renders source and result at 72 dpi in gray (pdftoppm) and
# prints each file's SSIM (bench/ssim.py) and the mean, beside the corpus
# README's means for other tools.
#   bash bench/fidelity.sh [FOLDER]   (default ../shared/corpus/roundtrip-samples)
#   FORMAT     docx (default) or pptx: the format of the round trip
#   BUILD_DIR  build folder holding bin/paperlane-cli (default build)
#   THREADS    page workers of paperlane-cli (default 4)
#   KEEP       a folder to keep the .docx, PDFs and page images in (default: none)
# A file that fails to convert to .docx (or whose .docx python-docx cannot open)
# or back to PDF scores 0 and is listed as failed; a page missing from the
# result scores 0.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
THREADS=${THREADS:-4}
FORMAT=${FORMAT:-docx}
case "$FORMAT" in docx | pptx) ;; *) echo "FORMAT must be docx or pptx" >&2; exit 1 ;; esac
CORPUS=../shared/corpus
DIR=${1:-$CORPUS/roundtrip-samples}
CLI="$BUILD_DIR/bin/paperlane-cli"
PY=/usr/bin/python3   # Debian's, with NumPy
SSIM=bench/ssim.py
CLI_TIMEOUT=300       # seconds for one file to .docx
LO_TIMEOUT=1800       # seconds for LibreOffice to convert them all back

for tool in "$CLI" soffice pdftoppm "$PY" timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool not found (build first; scripts/install-deps.sh installs the others)" >&2
    exit 1
  fi
done
"$PY" -c 'import numpy' 2>/dev/null || { echo "python3-numpy missing" >&2; exit 1; }
[ -d "$DIR" ] || { echo "$DIR not found" >&2; exit 1; }
mapfile -t pdfs < <(find "$DIR" -maxdepth 1 -type f -iname '*.pdf' | sort)
[ "${#pdfs[@]}" -gt 0 ] || { echo "no PDF files in $DIR" >&2; exit 1; }

if [ -n "${KEEP:-}" ]; then
  mkdir -p "$KEEP" && work=$(cd "$KEEP" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/out" "$work/back" "$work/pages" "$work/log"

echo "$(basename "$DIR"): ${#pdfs[@]} PDFs to .$FORMAT (paperlane-cli -t $THREADS) and back to PDF"
echo "(LibreOffice $(soffice --version 2>/dev/null | awk '{print $2}')), pages at 72 dpi gray, on $(nproc) CPUs"

# 1. PDF -> .docx, one file per call so a crash costs only its own file. Each
# package must open in python-docx (or, without it, be a zip holding the
# document part).
check_docx='
import sys, zipfile
try:
    import docx
except ImportError:
    docx = None
if docx:
    docx.Document(sys.argv[1])
else:
    with zipfile.ZipFile(sys.argv[1]) as z:
        z.getinfo("word/document.xml")
        bad = z.testzip()
        if bad:
            sys.exit("damaged member " + bad)
'
check_package() {
  if [ "$FORMAT" = pptx ]; then
    "$PY" tests/pptx/pptx_check.py "$1" >/dev/null
  else
    "$PY" -c "$check_docx" "$1"
  fi
}
declare -A why
for pdf in "${pdfs[@]}"; do
  name=$(basename "${pdf%.*}")
  rc=0
  timeout "$CLI_TIMEOUT" "$CLI" --format "$FORMAT" --threads "$THREADS" --output-dir "$work/out" "$pdf" \
    >"$work/log/$name.cli.out" 2>"$work/log/$name.cli.err" || rc=$?
  if [ "$rc" -eq 124 ]; then
    why[$name]="paperlane-cli took over $CLI_TIMEOUT s"
  elif [ "$rc" -ne 0 ]; then
    why[$name]="paperlane-cli failed (exit $rc): $(tail -n 1 "$work/log/$name.cli.err")"
  elif [ ! -s "$work/out/$name.$FORMAT" ]; then
    why[$name]="paperlane-cli wrote no $name.$FORMAT"
  elif ! check_package "$work/out/$name.$FORMAT" 2>"$work/log/$name.check.err"; then
    # LibreOffice would read a broken package as plain text and "succeed".
    why[$name]="not a readable .$FORMAT: $(tail -n 1 "$work/log/$name.check.err")"
    mv "$work/out/$name.$FORMAT" "$work/out/$name.$FORMAT.broken"
  fi
done

# 2. All packages -> PDF in one LibreOffice call with a private profile.
shopt -s nullglob
packages=("$work/out"/*."$FORMAT")
if [ "${#packages[@]}" -gt 0 ]; then
  timeout "$LO_TIMEOUT" soffice --headless "-env:UserInstallation=file://$work/lo-profile" \
    --convert-to pdf --outdir "$work/back" "${packages[@]}" >"$work/log/soffice.out" 2>&1 ||
    echo "soffice exited with status $? (see the files it left)" >&2
fi

# 3. Render both sides and compare.
printf "\n%-36s %6s %6s %8s\n" "file" "pages" "result" "SSIM"
total=0 count=0 failed=0
for pdf in "${pdfs[@]}"; do
  name=$(basename "${pdf%.*}")
  src="$work/pages/$name/source" res="$work/pages/$name/result"
  mkdir -p "$src" "$res"
  if ! pdftoppm -r 72 -gray "$pdf" "$src/p" 2>"$work/log/$name.src.err"; then
    echo "cannot render the source $pdf: $(tail -n 1 "$work/log/$name.src.err")" >&2
    exit 1
  fi
  score=0 srcpages=$(find "$src" -name '*.pgm' | wc -l) respages=-
  if [ -z "${why[$name]:-}" ]; then
    if [ ! -s "$work/back/$name.pdf" ]; then
      why[$name]="LibreOffice made no PDF of $name.$FORMAT"
    elif ! pdftoppm -r 72 -gray "$work/back/$name.pdf" "$res/p" 2>"$work/log/$name.res.err"; then
      why[$name]="cannot render the round-tripped PDF: $(tail -n 1 "$work/log/$name.res.err")"
    else
      read -r score srcpages respages < <("$PY" "$SSIM" "$src" "$res")
    fi
  fi
  if [ -n "${why[$name]:-}" ]; then
    failed=$((failed + 1))
    printf "%-36s %6s %6s %8.4f  failed: %s\n" "$name" "$srcpages" - 0 "${why[$name]}"
  else
    printf "%-36s %6s %6s %8.4f\n" "$name" "$srcpages" "$respages" "$score"
  fi
  total=$(awk -v t="$total" -v s="$score" 'BEGIN {printf "%.6f", t + s}')
  count=$((count + 1))
done
awk -v t="$total" -v n="$count" -v f="$failed" \
  'BEGIN {printf "\nmean SSIM over %d files: %.4f (%d failed, counted as 0)\n", n, t / n, f}'
echo "SSIM: Wang et al., 11x11 Gaussian window (sigma 1.5), K1 0.01, K2 0.03, L 255, on 72 dpi"
echo "gray pages; page i against page i on the source's size, missing pages 0; per file the"
echo "mean over the source's pages."

echo
# The README of the corpus the folder belongs to.
readme="$(dirname "$DIR")/README.md"
[ -f "$readme" ] || readme="$CORPUS/README.md"
echo "Other tools (from $readme), mean SSIM at 72 dpi:"
"$PY" - "$readme" <<'EOF'
import re, sys
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.match(r"- Round trip of .*?:\s*(.*)", line.strip())
    if m:
        for item in m.group(1).rstrip(".").split(", "):
            name, _, value = item.rpartition(" ")
            print("  %-34s %8s" % (name, value))
        break
else:
    print("  (figures not found in the README)")
EOF
