#!/usr/bin/env bash
# Installs the Debian packages this project needs, only those that are
# missing. Safe to run any number of times; prints nothing when everything
# is already installed.
#
# Usage: scripts/setup.sh [--bench] [--fuzz] [--format] [--all]
#   (no option)  build and test packages
#   --bench      also git and GNU time (bench/)
#   --fuzz       also clang and its libFuzzer runtime (fuzz targets)
#   --format     also clang-format
#   --all        everything above
set -euo pipefail

# Build: compiler, CMake, pkg-config, COIN-OR Clp, and zlib, which Clp's link
# flags name but its package does not bring. Tests: GoogleTest, and GLPK as an
# independent reader of "QVNA.lp" and as an exact solver.
base=(cmake g++ make pkg-config coinor-libclp-dev zlib1g-dev libgtest-dev
  glpk-utils libglpk-dev)
bench=(git time)

want_bench=0
want_fuzz=0
want_format=0
for arg in "$@"; do
  case $arg in
  --bench) want_bench=1 ;;
  --fuzz) want_fuzz=1 ;;
  --format) want_format=1 ;;
  --all) want_bench=1 want_fuzz=1 want_format=1 ;;
  -h | --help)
    sed -n '2,11s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
    exit 0
    ;;
  *)
    echo "setup.sh: unknown option '$arg' (try --help)" >&2
    exit 2
    ;;
  esac
done

installed() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
  # "<want> <flag> <state>": only the state "installed" counts.
  [[ ${status##* } == installed ]]
}

# The libFuzzer runtime ships in libclang-rt-N-dev, N being the major version
# of the clang that the "clang" package brings (14 on Debian 12).
clang_rt_package() {
  local major=""
  if command -v clang >/dev/null 2>&1; then
    major=$(clang -dumpversion 2>/dev/null | cut -d. -f1)
  fi
  if [[ -z $major ]]; then
    major=$(apt-cache depends clang 2>/dev/null |
      sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
  fi
  echo "libclang-rt-${major:-14}-dev"
}

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  as_root=()
fi

wanted=("${base[@]}")
((want_bench)) && wanted+=("${bench[@]}")
((want_fuzz)) && wanted+=(clang)
((want_format)) && wanted+=(clang-format)

missing=()
for pkg in "${wanted[@]}"; do
  installed "$pkg" || missing+=("$pkg")
done
if ((want_fuzz)); then
  rt=$(clang_rt_package)
  installed "$rt" || missing+=("$rt")
fi

((${#missing[@]} == 0)) && exit 0

if [[ $(id -u) -ne 0 && ${#as_root[@]} -eq 0 ]]; then
  echo "setup.sh: missing packages: ${missing[*]}" >&2
  echo "setup.sh: run this script as root (sudo is not installed)" >&2
  exit 1
fi

apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q
  -o DPkg::Lock::Timeout=600)

echo "setup.sh: installing ${missing[*]}" >&2
"${apt_get[@]}" update

# With fresh package lists the clang runtime's name can be read off the
# archive when clang itself is not installed yet.
if ((want_fuzz)) && ! installed clang; then
  rest=()
  for pkg in "${missing[@]}"; do
    [[ $pkg == "$rt" ]] || rest+=("$pkg")
  done
  rt=$(clang_rt_package)
  installed "$rt" || rest+=("$rt")
  missing=("${rest[@]}")
fi

"${apt_get[@]}" install -y --no-install-recommends "${missing[@]}"
