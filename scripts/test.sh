#!/usr/bin/env bash
# Sets up a fresh machine, builds the project (Release) in build/ under the
# repository root and runs every test. Works from any directory; exits
# non-zero when set-up, the build or any test fails.
#
# Usage: scripts/test.sh [ctest options...]   e.g. scripts/test.sh -R kit
# FIT_BUILD_DIR overrides the build directory.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FIT_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 4)

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFIT_TESTS=ON \
  -DFIT_SANITIZE=OFF
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
