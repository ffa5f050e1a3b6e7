#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ under the repository
# root and runs each for a bounded time on a copy of its seed corpus
# (fuzz/corpus/<target>/ plus any kept crash inputs in fuzz/regressions/
# <target>/); the committed corpus never grows. Exits non-zero when the build
# fails or a target crashes, leaks, times out or trips a sanitizer; the
# input that did it is saved as build-fuzz/<target>-crash-... (or -leak-,
# -timeout-, -oom-).
#
# Usage: scripts/fuzz.sh [seconds]   (default: FUZZ_SECONDS, else 60)
# FIT_FUZZ_BUILD_DIR overrides the build directory. Needs clang and its
# libFuzzer runtime: bash scripts/setup.sh --fuzz
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FIT_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-${FUZZ_SECONDS:-60}}
jobs=$(nproc 2>/dev/null || echo 4)
targets=(reader fit)

if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "fuzz.sh: the run time must be a whole number of seconds >= 1," \
    "not '$seconds'" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DFIT_FUZZ=ON \
  -DFIT_TESTS=OFF -DFIT_SANITIZE=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

# Leaks count as failures; an undefined-behaviour report already ends the run
# (the targets are built with -fno-sanitize-recover).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp -R "$root/fuzz/corpus/$target"/. "$corpus"/
  if [[ -d $root/fuzz/regressions/$target ]]; then
    cp -R "$root/fuzz/regressions/$target"/. "$corpus"/
  fi
  echo "== fuzz_$target: $seconds s on $(find "$corpus" -type f | wc -l) seeds"
  # The run's working directory is the build directory, so that nothing the
  # code under test might write lands in the source tree.
  if ! (cd "$build" && "./fuzz/fuzz_$target" -max_len=4096 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/$target-" "$corpus"); then
    echo "fuzz.sh: fuzz_$target failed; its input is in $build/" >&2
    status=1
  fi
done
exit "$status"
