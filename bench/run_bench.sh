#!/usr/bin/env bash
# Times whole runs of Morlavent; prints seconds, peak memory and objective.
#
# Usage: bench/run_bench.sh [COMMIT]   also runs a build of that commit
#   CASES       only the cases whose name matches this pattern
#   LIMIT       seconds after which a run is stopped (default 300)
#   BENCH_DATA  a folder with n5000_k2.txt and n20000_k2.txt (default
#               ../shared/bench-data); without one, like tables are generated
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/scripts/setup.sh" --bench

build() { # SOURCE NAME
  cmake -S "$1" -B "$work/$2" -DCMAKE_BUILD_TYPE=Release -DFIT_TESTS=OFF
  cmake --build "$work/$2" -j "$(nproc)" --target morlavent
} >/dev/null
builds=(current)
build "$root" current
if (($# > 0)); then
  mkdir "$work/source"
  git -C "$root" archive "$1" | tar -x -C "$work/source"
  bash "$work/source/scripts/setup.sh"
  build "$work/source" earlier
  builds+=(earlier)
fi

data=$(realpath -m "${BENCH_DATA:-$root/../shared/bench-data}")
cd "$work"
g++ -std=c++20 -O2 "$root/bench/gen_data.cpp" -o gen_data
for n in 5000 20000; do
  cp "$data/n${n}_k2.txt" "n$n" 2>/dev/null || ./gen_data "$n" 2 "$n" >"n$n"
done
./gen_data 50000 1 50000 >k1
./gen_data 50000 3 50000 >k3
./gen_data 54000 3 54000 273 7 8 >tied
head -n 50 n5000 >n50
head -n 200 n5000 >n200
awk '{ $1 = sprintf("%.5f", $1 * 1000); print }' n200 >n200x1000

run() { # BUILD ANSWERS
  rm -f testA.txt
  local seconds kib objective
  /usr/bin/time -o usage -f '%e %M' timeout "${LIMIT:-300}" "$1/morlavent" \
    <<<"$2" >/dev/null || true
  read -r seconds kib < <(tail -n 1 usage)
  # In leave-one-out mode, the last fit's objective: the seventh field.
  objective=$(awk -F, '/^Objective/ { sub(/.*: /, ""); print; exit }
    NF >= 7 { last = $7 + 0 } END { if (last != "") print last }' \
    testA.txt 2>/dev/null) || true
  printf ' | %8s s %4d MiB %10s' "$seconds" $((kib / 1024)) "${objective:-none}"
}

printf '%-22s' case
printf ' | %30s' "${builds[@]}"
echo
while read -r name answers; do
  [[ $name =~ ${CASES:-.} ]] || continue
  printf '%-22s' "$name"
  for which in "${builds[@]}"; do run "$which" "$answers"; done
  echo
done <<'CASES'
20000-rows             n20000 0 0 0 1 0
50000-rows-K1          k1 0 0 0 1
50000-rows-K3          k3 0 0 0 1 0 1
5000-rows-beta         n5000 0 10 0 1 0
20000-rows-beta        n20000 0 10 0 1 0
54000-tied             tied 0 0 0 1 0 1
54000-tied-beta        tied 0 10 0 1 0 1
200-rows-loo-beta      n200 0 10 1 1 0
50-rows-omit3          n50 3 0 0 1 0
50-rows-omit10         n50 10 0 0 1 0
200-rows-omit2         n200 2 0 0 1 0
200-rows-omit3         n200 3 0 0 1 0
200-rows-x1000-omit10  n200x1000 10 0 0 1 0
50-rows-omit3-beta     n50 3 10 0 1 0
50-rows-omit1-loo      n50 1 0 1 1 0
CASES
