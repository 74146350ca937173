#!/usr/bin/env bash
# Builds with a sanitizer and runs tests under it.
#   bash scripts/sanitize.sh            address + undefined behaviour: every test
#   bash scripts/sanitize.sh thread     threads: the driver, exporter and runner tests
# Extra arguments go to ctest (e.g. -R DriverTest). Builds go to build-asan
# and build-tsan (BUILD_DIR overrides); ccache is used when installed.
set -euo pipefail
cd "$(dirname "$0")/.."
KIND=${1:-address}
[ $# -gt 0 ] && shift
case "$KIND" in
  address) BUILD_DIR=${BUILD_DIR:-build-asan} ;;
  thread) BUILD_DIR=${BUILD_DIR:-build-tsan} ;;
  *) echo "usage: $0 [address|thread] [ctest arguments...]" >&2; exit 2 ;;
esac
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
BUILD_DIR=$BUILD_DIR bash scripts/build.sh -DPAPERLANE_SANITIZE="$KIND" "${launcher[@]}"

SUPPRESSIONS=$PWD/tests/sanitizers/lsan.supp
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$SUPPRESSIONS:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
cd "$BUILD_DIR"
if [ "$KIND" = thread ]; then
  # The conversion driver with its page workers, every exporter the workers
  # call at once, the page renderer with its watcher thread, and the runner
  # converting real files. Not the desktop program's tests: Debian's Qt is
  # not built for the sanitizer and locks with futexes it cannot see, so
  # every hand-over through Qt's event queue would be reported as a race.
  ctest --output-on-failure -j "$(nproc)" --timeout 900 \
        -R '^(DriverTest|DocxExporterTest|ExcelExport|ExporterShared|PptxPackage|ImagePDFExporterTest|PageRenderer[A-Za-z]*|PoolTest|OCRSharedDelegate|PDFRepairTest|PaperlaneCliTest|PageImagesCliTest|WordTablesCliTest|ExcelCli)\.' "$@"
else
  ctest --output-on-failure -j "$(nproc)" --timeout 900 "$@"
fi
