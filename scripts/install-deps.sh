#!/usr/bin/env bash
# Installs every Debian 12 package that Paperlane's build and tests need.
# Safe to run more than once.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # tests
  libgtest-dev libgmock-dev libbenchmark-dev python3 unzip file binutils qpdf
  # an independent reader of the .docx packages
  python3-docx
  python3-openpyxl
  # a real office suite to open the converted documents, and the measures the
  # round-trip tests and benchmarks use
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui python3-levenshtein python3-numpy
  # the content-stream fuzzer (libFuzzer)
  clang libclang-rt-14-dev
  # the producer of the PostScript-made PDF fixtures (tests/fixtures/pdf/make-*.sh;
  # the tests read the committed PDFs)
  ghostscript
  # an independent image reader for the page-image tests, a renderer to compare speed with
  imagemagick mupdf-tools
  # the text road's benchmark: a TeX-made manual of 113 pages (R's "An
  # Introduction to R"), and instruction counts a busy machine does not disturb
  r-doc-pdf valgrind
  # PDF object layer and its data
  libpoppler-dev libpoppler-private-dev poppler-data poppler-utils
  # page rendering (MuPDF is static; these are what it links)
  libmupdf-dev libharfbuzz-dev libfreetype-dev libopenjp2-7-dev libjbig2dec0-dev
  libmujs-dev libgumbo-dev libjpeg-dev zlib1g-dev
  # OCR
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-osd
  # the other OCR languages the options offer (about 8 MB together)
  tesseract-ocr-chi-sim tesseract-ocr-chi-tra tesseract-ocr-jpn tesseract-ocr-kor
  tesseract-ocr-rus tesseract-ocr-deu tesseract-ocr-fra
  # the OCR benchmark wraps page images into an image-only PDF
  python3-pil
  # a real browser for the converted web sites
  chromium chromium-driver python3-selenium
  # imaging, fonts, archives, XML
  libcairo2-dev libfontconfig-dev libpng-dev libtiff-dev libminizip-dev libpugixml-dev
  # the programs' memory allocator
  libjemalloc-dev
  fonts-liberation2 fonts-dejavu-core fonts-wqy-microhei
  # DejaVu Math TeX Gyre: the letters of formulas written as mathematical
  # alphanumerics, which the text faces lack
  fonts-dejavu-extra
  # faces with the metrics of Calibri and Cambria, the fonts of most PDFs
  # made from office documents
  fonts-crosextra-carlito fonts-crosextra-caladea
  # desktop program
  qt6-base-dev
  # the Hindi and Thai names in the OCR language lists (fonts for the
  # other scripts come above)
  fonts-lohit-deva fonts-tlwg-garuda-ttf
  # whether an X display has a compositor (the window's shadow); the
  # screenshots of the README under a virtual display
  libxcb1-dev xvfb
  # locale for number-format tests
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A comma-decimal locale, so tests can prove that our number output ignores it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
