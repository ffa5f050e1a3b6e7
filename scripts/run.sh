#!/usr/bin/env bash
# Sets up a fresh machine, builds one program (Release, in build/ under the
# repository root) and starts it in the caller's current directory, where it
# reads the data file and writes "QVNA.lp" and "testA.txt".
#
# Usage: scripts/run.sh [morlavent|sulvedrin]   (default morlavent)
# FIT_BUILD_DIR overrides the build directory.
set -euo pipefail

usage() { echo "usage: scripts/run.sh [morlavent|sulvedrin]"; }

prog=${1:-morlavent}
case $prog in
morlavent | sulvedrin) ;;
-h | --help)
  usage
  exit 0
  ;;
*)
  usage >&2
  exit 2
  ;;
esac
if (($# > 1)); then
  usage >&2
  exit 2
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FIT_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 4)

# Set-up and build read nothing from standard input, which belongs to the
# program's dialogue (answers may be piped in).
bash "$root/scripts/setup.sh" </dev/null

# The build's output goes to a log, shown only when the build fails, so that
# the program's console starts clean.
mkdir -p "$build"
log=$build/run-build.log
if ! {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFIT_TESTS=ON \
    -DFIT_SANITIZE=OFF &&
    cmake --build "$build" -j "$jobs" --target "$prog"
} </dev/null >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: building $prog failed (log: $log)" >&2
  exit 1
fi

exec "$build/$prog"
