#!/usr/bin/env bash
# One entry point for setting up, building, testing and running the project.
#
#   ./build.sh test [dev|asan|release|win32]   install what is missing, build, run every test
#                                        (win32: the 32-bit Windows build, its tests under Wine)
#   ./build.sh demo [IDE arguments...]   build, then run the stand-in IDE (its live demo by default)
#   ./build.sh bench [--quick]           build optimised, run the benchmarks, print their tables
#   ./build.sh bench win32 [--quick]     the package's benchmark built for 32-bit Windows and run
#                                        under Wine, its figures as ratios beside Linux's
#   ./build.sh fuzz [seconds]            build the fuzz targets with clang, run each for a while
#   ./build.sh format                    check that every C and C++ file is as .clang-format says
#   ./build.sh deps [group...]           only install what is missing (groups: build test bench
#                                        fuzz win32 format)
set -euo pipefail
cd "$(dirname "$0")"

# Debian packages each job needs, by group.
declare -A PACKAGES=(
  [build]="cmake ninja-build g++ make pkg-config libdw-dev gcc-multilib libcairo2-dev libreadline-dev fonts-dejavu-core"
  # clang-14 builds the sample and live-test programs a second way, libclang-rt-14-dev has
  # its checker in both widths, llvm-14 its symbolizer (llvm-symbolizer names source lines
  # in clang's reports).
  [test]="libgtest-dev libgmock-dev clang-14 libclang-rt-14-dev llvm-14"
  [bench]=""
  [fuzz]="clang-14 libclang-rt-14-dev"
  # The formatting is checked with this release of the formatter; another formats differently.
  [format]="clang-format-14"
  # The win32 preset: the i686 cross compiler and Wine with its 32-bit part, which comes
  # from the i386 architecture (ensure adds it).  GoogleTest is built from libgtest-dev's
  # sources with the cross compiler.
  [win32]="g++-mingw-w64-i686-posix wine wine32:i386 libgtest-dev libgmock-dev"
)

missing_packages() {
  local group pkg missing=()
  for group in "$@"; do
    for pkg in ${PACKAGES[$group]}; do
      if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
      fi
    done
  done
  echo "${missing[@]:-}"
}

ensure() {
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "build.sh: installing missing Debian packages: $missing" >&2
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      sudo="sudo -n"
    else
      echo "build.sh: these Debian packages are missing and I cannot install them without root:" >&2
      echo "    $missing" >&2
      echo "  install them with: sudo apt-get install $missing" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  if [[ " $missing " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq --no-install-recommends $missing
}

build() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" "$@"
}

job=${1:-test}
shift || true
case "$job" in
  deps)
    ensure "${@:-build test bench fuzz win32 format}"
    ;;
  test)
    preset=${1:-dev}
    if [ "$preset" = win32 ]; then ensure build test win32; else ensure build test; fi
    build "$preset"
    ctest --preset "$preset" -j "$(nproc)"
    ;;
  demo)
    ensure build test
    build dev
    # Without arguments the stand-in IDE would wait at its prompt: run the live demo instead
    # (the sample program debugged for real; the simulated demo where nothing can be traced).
    if [ $# -eq 0 ]; then set -- --live-demo; fi
    exec build/dev/bin/tobrane "$@"
    ;;
  bench)
    if [ "${1:-}" = win32 ]; then
      shift
      # The package's benchmark on 32-bit Windows under Wine, and on Linux in the same
      # conditions: Wine's run is saved, and Linux's is made with its options and printed
      # beside it, as ratios (under Wine the clock is rough).  A 32-bit process cannot
      # hold a million events' log: unless told otherwise, 10,000 and 100,000 events.
      ensure build test bench win32
      build release --target mv_bench
      build win32-release
      args=("$@")
      sized=""
      for arg in "$@"; do
        if [ "$arg" = --sizes ] || [ "$arg" = --quick ]; then sized=yes; fi
      done
      if [ -z "$sized" ]; then args+=(--sizes 10000,100000); fi
      saved=build/win32-release/mv_bench-figures.txt
      echo "build.sh: the benchmark under Wine (its own table: build/win32-release/mv_bench-ratios.txt)" >&2
      build/win32-release/wine-run.sh build/win32-release/bin/mv_bench.exe "${args[@]}" --ratios \
        --save "$saved" >build/win32-release/mv_bench-ratios.txt
      echo "build.sh: the same on Linux, beside it" >&2
      exec build/release/bin/mv_bench --beside "$saved"
    fi
    ensure build test bench
    build release
    build/release/bin/mv_bench "$@"
    # A real program through the live back end, beside the package's own figures; then
    # the live core's cost per trap and per address.
    live_args=()
    for arg in "$@"; do
      if [ "$arg" = "--quick" ]; then live_args=(--quick); fi
    done
    build/release/bin/mv_live_session_bench "${live_args[@]}"
    exec build/release/bin/mv_live_bench "${live_args[@]}"
    ;;
  fuzz)
    seconds=${1:-60}
    ensure build fuzz
    build fuzz
    exec fuzz/run-all.sh build/fuzz/bin "$seconds"
    ;;
  format)
    ensure format
    # Every tracked C and C++ file; a folder's own .clang-format may turn formatting off
    # where a file's layout is what its tests read.
    unformatted=()
    while IFS= read -r -d '' file; do
      clang-format-14 --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
    done < <(git ls-files -z '*.c' '*.cpp' '*.h')
    if [ ${#unformatted[@]} -gt 0 ]; then
      echo "build.sh: these files differ from .clang-format (clang-format-14 -i FILE mends them):" >&2
      printf '    %s\n' "${unformatted[@]}" >&2
      exit 1
    fi
    echo "build.sh: every C and C++ file is formatted"
    ;;
  *)
    echo "build.sh: unknown job '$job' (test, demo, bench, bench win32, fuzz, format, deps)" >&2
    exit 2
    ;;
esac
