#!/usr/bin/env bash
# Starts the desktop program from the build (build/bin/paperlane) on the
# current desktop; builds it first when it is missing. A second start brings
# the running window to the front instead.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/bin/paperlane ]]; then
  cmake --build build --target paperlane
fi
exec build/bin/paperlane "$@"
