#!/usr/bin/env bash
# Runs the program's main job on the bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
"$BUILD_DIR"/bin/test_foundation_QVObjectTest --gtest_brief=1
echo "Foundation self-check passed."
