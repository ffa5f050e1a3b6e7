#!/usr/bin/env bash
# Benchmarks the programs end to end against the bare solver command on the
# very same exported model.
#
# Usage: bench/run_bench.sh [options] [case...]     (default: all)
#   all      lp-1000 lp-5000 lp-20000 mip-50-p1 mip-50-p3 mip-50-p10
#            mip-200-p1 mip-200-p3 loo-300 big-50000
#   quick    lp-1000 mip-50-p1 loo-50 (a smoke test, seconds)
#   lp-N     all-points fit, K = 2, of the bench data nN_k2.txt (generated
#            when the data directory has no such file)
#   mip-N-pP all-points fit with P omitted points, N generated rows, K = 2
#   loo-R    leave-one-out over R generated rows, K = 2, plus the in-process
#            phase split of the same run (pipeline_bench --loo)
#   big-N    all-points fit of N generated rows, K = 3, continuous x, with
#            both programs
# Options:
#   --pipeline     also print pipeline_bench's phase split for every case
#   --clp-methods  also solve each plain LP's exported model with five clp
#                  methods (primal, presolve + primal, presolve + idiot +
#                  primal, dual, clp's own choice), each under the time limit
#   -h, --help     this text
# Environment:
#   BENCH_DATA     directory of nN_kK.txt files (default ../shared/bench-data
#                  beside the repository)
#   BENCH_BUILD    build directory (default build-bench/ in the repository)
#   BENCH_LIMIT    seconds allowed to each run of mip-200-p3 and to each
#                  --clp-methods solve (default 300)
#   BENCH_MAX      safety limit in seconds for every other run (default 3600)
#
# Each case runs in a fresh temporary directory: the program under
# "/usr/bin/time -f '%e %M'" (wall seconds, peak KiB), then the bare command on
# the QVNA.lp it wrote, with the algorithm the program uses for that model:
#   clp QVNA.lp -presolve off -primalsimplex            (small linear model)
#   clp QVNA.lp -presolve on -idiot N -primalsimplex    (large linear model)
#   cbc QVNA.lp -solve                                  (model with binaries)
# The bare command solves the model as written; the program pins each free
# function level for its solve (f(v,1) = 0 for v >= 2), which changes no
# optimal objective.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
data_dir=${BENCH_DATA:-$root/../shared/bench-data}
[[ -d $data_dir ]] && data_dir=$(cd "$data_dir" && pwd)
limit=${BENCH_LIMIT:-300}
max=${BENCH_MAX:-3600}
jobs=$(nproc 2>/dev/null || echo 4)

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}"; }

want_pipeline=0
want_methods=0
cases=()
for arg in "$@"; do
  case $arg in
  --pipeline) want_pipeline=1 ;;
  --clp-methods) want_methods=1 ;;
  -h | --help)
    usage
    exit 0
    ;;
  all) cases+=(lp-1000 lp-5000 lp-20000 mip-50-p1 mip-50-p3 mip-50-p10
    mip-200-p1 mip-200-p3 loo-300 big-50000) ;;
  quick) cases+=(lp-1000 mip-50-p1 loo-50) ;;
  lp-[0-9]* | mip-[0-9]*-p[0-9]* | loo-[0-9]* | big-[0-9]*) cases+=("$arg") ;;
  *)
    echo "run_bench.sh: unknown case or option '$arg' (try --help)" >&2
    exit 2
    ;;
  esac
done
((${#cases[@]})) || cases=(lp-1000 lp-5000 lp-20000 mip-50-p1 mip-50-p3
  mip-50-p10 mip-200-p1 mip-200-p3 loo-300 big-50000)
for c in "${cases[@]}"; do
  if ! [[ $c =~ ^(lp-[1-9][0-9]*|mip-[1-9][0-9]*-p[0-9]+|loo-[1-9][0-9]*|big-[1-9][0-9]*)$ ]]; then
    echo "run_bench.sh: malformed case '$c'" >&2
    exit 2
  fi
done

say() { echo "run_bench.sh: $*" >&2; }

# ---- set-up and build ------------------------------------------------------
bash "$root/scripts/setup.sh" --bench </dev/null

mkdir -p "$build"
log=$build/bench-build.log
if ! {
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFIT_TESTS=OFF \
    -DFIT_SANITIZE=OFF -DFIT_FUZZ=OFF &&
    cmake --build "$build" -j "$jobs" --target morlavent sulvedrin kit fitcore
} </dev/null >"$log" 2>&1; then
  cat "$log" >&2
  say "building the programs failed (log: $log)"
  exit 1
fi
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
cxx=${cxx:-g++}
mkdir -p "$build/bench"
# The two helpers are built here rather than as CMake targets, against the
# libraries just built; each only when out of date, through a temporary file
# renamed into place so that another run using them is not disturbed.
compile() {
  local out=$1 dep stale=0
  shift
  [[ -x $out ]] || stale=1
  for dep in "$@"; do
    [[ $dep == *.cpp || $dep == *.a ]] && [[ $dep -nt $out ]] && stale=1
  done
  ((stale)) || return 0
  "$cxx" -std=c++20 -O2 -Wall -Wextra -I"$root" -o "$out.tmp.$$" "$@" &&
    mv -f "$out.tmp.$$" "$out"
}
compile "$build/bench/gen_data" "$root/bench/gen_data.cpp"
# shellcheck disable=SC2046 # pkg-config prints several words on purpose
compile "$build/bench/pipeline_bench" "$root/bench/pipeline_bench.cpp" \
  "$root/fit/predictor.cpp" "$build/libfitcore.a" "$build/libkit.a" \
  $(pkg-config --cflags --libs cbc clp)
gen=$build/bench/gen_data
pipeline=$build/bench/pipeline_bench

# Rows above which the programs solve a linear model with presolve and the
# idiot crash (read off the kit, so the bare command follows it).
presolve_rows=$(sed -n 's/.*kPresolveRows = \([0-9][0-9]*\).*/\1/p' \
  "$root/kit/solver.cpp" | head -n 1)
if [[ -z $presolve_rows ]]; then
  presolve_rows=10000
  say "no kPresolveRows in kit/solver.cpp; assuming $presolve_rows"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/run_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data"

# ---- helpers ---------------------------------------------------------------

# data_file N K -> path: the shared bench file for K = 1, 2 when present,
# else generated continuous data (seed N).
data_file() {
  local n=$1 k=$2 f
  f=$data_dir/n${n}_k${k}.txt
  if [[ -r $f ]]; then
    echo "$f"
    return
  fi
  f=$work/data/gen_n${n}_k${k}.txt
  [[ -s $f ]] || "$gen" "$n" "$k" "$n" continuous >"$f"
  echo "$f"
}

# The answers of the dialogue: file, points to omit, beta, mode, directions
# (1, 0, 1, ...).
answers() {
  local file=$1 p=$2 mode=$3 k=$4 v
  printf '%s\n%s\n0\n%s\n' "$file" "$p" "$mode"
  for ((v = 1; v <= k; v++)); do echo $((v % 2)); done
}

# timed SECONDS OUT -- command...: runs the command under GNU time with a time
# limit; writes "seconds KiB status" to OUT (status 124 on time-out).
timed() {
  local seconds=$1 out=$2 status=0
  shift 3
  /usr/bin/time -f '%e %M' -o "$out.time" timeout "$seconds" "$@" || status=$?
  # GNU time appends a "Command exited with non-zero status" line first.
  echo "$(tail -n 1 "$out.time") $status" >"$out"
}

# Seconds from a "seconds KiB status" file, "> L s" after a time-out.
seconds_of() {
  local s status
  read -r s _ status <"$1"
  if [[ $status == 124 ]]; then echo "> $2"; else echo "$s"; fi
}
mib_of() { awk '{printf "%.0f", $2 / 1024}' "$1"; }

# Objective printed by the clp or cbc command, "-" when it printed none.
bare_objective() {
  local o
  o=$(sed -n -e 's/^Optimal objective \([^ ]*\).*/\1/p' \
    -e 's/^Objective value: *\([^ ]*\)$/\1/p' "$1" | tail -n 1)
  echo "${o:--}"
}

# Major passes of the programs' idiot crash: Clp's default,
# 2 + log10(columns of the presolved model). Presolve drops about one column
# per data row, which leaves about as many columns as the model has rows.
# The command needs the number spelled out.
constraint_rows() { grep -c '^ *c[0-9][0-9]*:' "$1" || true; }
idiot_passes() {
  awk -v r="$(constraint_rows "$1")" 'BEGIN{printf "%d", 2 + log(r + 1) / log(10)}'
}

# The bare command for an exported model, following the program's choice. A
# linear model without curvature constraints (no ">=" row) is solved by the
# programs with the primal simplex from their warm start, which the command
# cannot be given: it runs the same primal simplex from scratch.
bare_command() {
  local lp=$1
  if grep -q '^Binaries' "$lp"; then
    echo "cbc QVNA.lp -solve"
  elif ! grep -q ' >= ' "$lp"; then
    echo "clp QVNA.lp -presolve off -primalsimplex"
  elif (($(constraint_rows "$lp") > presolve_rows)); then
    echo "clp QVNA.lp -presolve on -idiot $(idiot_passes "$lp") -primalsimplex"
  else
    echo "clp QVNA.lp -presolve off -primalsimplex"
  fi
}

method_label() {
  case $1 in
  cbc*) echo "cbc" ;;
  *idiot*) echo "clp presolve+idiot+primal" ;;
  *) echo "clp primal" ;;
  esac
}

results=$work/results.txt
: >"$results"
extras=$work/extras.txt
: >"$extras"

# row CASE PROG_S BARE_S PEAK_MIB OBJ_PROG OBJ_BARE METHOD
# The objectives agree when they differ by no more than the report's six
# significant digits can hide.
row() {
  local ratio="-" agree="-"
  local number='^-?[0-9.]+([eE][-+]?[0-9]+)?$'
  if [[ $2 =~ ^[0-9.]+$ && $3 =~ ^[0-9.]+$ ]]; then
    ratio=$(awk -v a="$2" -v b="$3" 'BEGIN{ if (b > 0) printf "%.2f", a / b; else print "-" }')
  fi
  if [[ $5 =~ $number && $6 =~ $number ]]; then
    agree=$(awk -v a="$5" -v b="$6" 'BEGIN{
      d = a - b; if (d < 0) d = -d
      m = a < 0 ? -a : a; if (b > m) m = b; if (-b > m) m = -b; if (m < 1) m = 1
      print (d <= 5e-6 * m ? "yes" : "NO") }')
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$ratio" "$4" "$5" \
    "$6" "$agree" "$7" >>"$results"
  # Each result also at once, so that an interrupted run keeps what it measured.
  say "result: $1: program $2 s, bare $3 s, ratio $ratio, peak $4 MiB, objective $5 / $6 ($agree)"
}

# The five clp methods on one exported linear model, then the program's own
# two methods in process (pinned, the program's column order).
clp_methods() {
  local name=$1 dir=$2 file=$3 label opts out m
  local -a methods=(
    "primal|-presolve off -primalsimplex"
    "presolve+primal|-presolve on -primalsimplex"
    "presolve+idiot+primal|-presolve on -idiot $(idiot_passes "$dir/QVNA.lp") -primalsimplex"
    "dual|-dualsimplex"
    "auto (-solve)|-solve"
  )
  for m in "${methods[@]}"; do
    label=${m%%|*}
    opts=${m#*|}
    out=$dir/method.$RANDOM
    say "$name: clp $opts"
    # shellcheck disable=SC2086 # the options are several words
    (cd "$dir" && timed "$limit" "$out.t" -- clp QVNA.lp $opts >"$out.log" 2>&1)
    printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$label" "$(seconds_of "$out.t" "$limit")" \
      "$(bare_objective "$out.log")" "clp QVNA.lp $opts" >>"$work/methods.txt"
  done
  for m in primal presolved; do
    out=$dir/inproc.$m
    say "$name: pipeline_bench --method $m"
    timed "$limit" "$out.t" -- "$pipeline" "$file" --method "$m" >"$out.log" 2>&1
    printf '%s\t%s\t%s\t%s\t%s\n' "$name" "in process: $m (pinned)" \
      "$(seconds_of "$out.t" "$limit")" \
      "$(sed -n 's/^objective: //p' "$out.log")" \
      "pipeline_bench FILE --method $m" >>"$work/methods.txt"
  done
}

# run_case NAME PROGRAM FILE P MODE K LIMIT: one program run and the bare
# solver on its model; appends a result row.
run_case() {
  local name=$1 prog=$2 file=$3 p=$4 mode=$5 k=$6 lim=$7
  local dir=$work/$name.$prog cmd obj_prog obj_bare prog_s bare_s
  mkdir -p "$dir"
  say "$name: $prog on $(basename "$file") (p = $p, mode $mode, K = $k)"
  (cd "$dir" && answers "$file" "$p" "$mode" "$k" |
    timed "$lim" prog.t -- "$build/$prog" >console.txt 2>stderr.txt)
  prog_s=$(seconds_of "$dir/prog.t" "$lim")
  obj_prog=$(sed -n 's/^Objective value: *//p' "$dir/testA.txt" 2>/dev/null | head -n 1)
  [[ $mode == 1 ]] && obj_prog="(table)"
  [[ -n $obj_prog ]] || obj_prog="-"
  if [[ ! -s $dir/QVNA.lp ]]; then
    row "$name ($prog)" "$prog_s" "-" "$(mib_of "$dir/prog.t")" "$obj_prog" "-" "no QVNA.lp"
    return
  fi
  if [[ $mode == 1 ]]; then
    # A leave-one-out run solves R models; the bare command would see only
    # the last. Its solver share comes from pipeline_bench instead.
    row "$name ($prog)" "$prog_s" "-" "$(mib_of "$dir/prog.t")" "$obj_prog" "-" "see pipeline_bench"
    return
  fi
  # Both programs write the same model: solve it once.
  local sum
  sum=$(md5sum <"$dir/QVNA.lp")
  if [[ -n ${bare_done[$sum]:-} ]]; then
    IFS=$'\t' read -r bare_s obj_bare cmd <<<"${bare_done[$sum]}"
  else
    cmd=$(bare_command "$dir/QVNA.lp")
    say "$name: $cmd"
    # shellcheck disable=SC2086 # the command is several words
    (cd "$dir" && timed "$lim" bare.t -- $cmd >bare.log 2>&1)
    bare_s=$(seconds_of "$dir/bare.t" "$lim")
    obj_bare=$(bare_objective "$dir/bare.log")
    bare_done[$sum]=$(printf '%s\t%s\t%s' "$bare_s" "$obj_bare" "$cmd")
    if ((want_methods)) && [[ $cmd == clp* ]]; then
      clp_methods "$name" "$dir" "$file"
    fi
  fi
  row "$name ($prog)" "$prog_s" "$bare_s" "$(mib_of "$dir/prog.t")" "$obj_prog" \
    "$obj_bare" "$(method_label "$cmd")"
}

# pipeline NAME FILE [options...]: the in-process phase split.
pipeline_split() {
  local name=$1
  shift
  say "$name: pipeline_bench $*"
  {
    echo "== $name: pipeline_bench $*"
    "$pipeline" "$@" 2>&1 || true
    echo
  } >>"$extras"
}

declare -A bare_done=()

for c in "${cases[@]}"; do
  case $c in
  lp-*)
    n=${c#lp-}
    f=$(data_file "$n" 2)
    run_case "$c" morlavent "$f" 0 0 2 "$max"
    ((want_pipeline)) && pipeline_split "$c" "$f"
    ;;
  mip-*)
    rest=${c#mip-}
    n=${rest%-p*}
    p=${rest#*-p}
    f=$work/data/gen_n${n}_k2.txt
    [[ -s $f ]] || "$gen" "$n" 2 "$n" continuous >"$f"
    lim=$max
    [[ $c == mip-200-p3 ]] && lim=$limit
    run_case "$c" morlavent "$f" "$p" 0 2 "$lim"
    ((want_pipeline)) && pipeline_split "$c" "$f" --p "$p"
    ;;
  loo-*)
    r=${c#loo-}
    f=$work/data/gen_n${r}_k2.txt
    [[ -s $f ]] || "$gen" "$r" 2 "$r" continuous >"$f"
    run_case "$c" morlavent "$f" 0 1 2 "$max"
    pipeline_split "$c" "$f" --loo
    ;;
  big-*)
    n=${c#big-}
    f=$work/data/gen_n${n}_k3.txt
    [[ -s $f ]] || "$gen" "$n" 3 "$n" continuous >"$f"
    run_case "$c" morlavent "$f" 0 0 3 "$max"
    run_case "$c" sulvedrin "$f" 0 0 3 "$max"
    ((want_pipeline)) && pipeline_split "$c" "$f"
    ;;
  esac
done

# ---- report ----------------------------------------------------------------
echo
echo "Benchmark on $(hostname), $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "(program: wall seconds end to end; bare: the solver command on the same"
echo " QVNA.lp, read included; peak: the program's maximum resident set)"
{
  printf 'case\tprogram s\tbare s\tratio\tpeak MiB\tobjective (program)\tobjective (bare)\tagree\tbare command\n'
  cat "$results"
} | column -t -s $'\t'
if [[ -s $extras ]]; then
  echo
  cat "$extras"
fi
if [[ -s $work/methods.txt ]]; then
  echo
  echo "clp methods on the exported models (time limit $limit s each; wall seconds, read included):"
  {
    printf 'case\tmethod\tseconds\tobjective\tcommand\n'
    cat "$work/methods.txt"
  } | column -t -s $'\t'
fi
