#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, each on a scratch copy of its seed corpus so
# that a run never writes into the repository.
#
#   fuzz/run-all.sh BIN_DIR [SECONDS] [-- LIBFUZZER_OPTIONS...]
#
# BIN_DIR holds the fuzz_* programs of the fuzz preset (build/fuzz/bin); SECONDS is the
# time each target gets (60 by default).  Prints one summary line per target with its
# executions and findings, and exits non-zero when any target found a crash, a leak, a
# timeout or a broken rule.  Inputs that failed are kept under the scratch directory,
# whose path is printed; KEEP_SCRATCH=1 keeps the whole directory even without findings.
# A target's dictionary (fuzz/<target>.dict) and options (fuzz/<target>.options) are
# passed along; options after -- come after them, so they win.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BIN_DIR [SECONDS] [-- LIBFUZZER_OPTIONS...]" >&2
  exit 2
fi
bin_dir=$1
seconds=${2:-60}
shift $(($# >= 2 ? 2 : 1))
[ "${1:-}" = "--" ] && shift
extra=("$@")

here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mv-fuzz.XXXXXX")

shopt -s nullglob
targets=("$bin_dir"/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "run-all: no fuzz targets in $bin_dir" >&2
  exit 2
fi

failed=0
summary=()
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work=$scratch/$name
  mkdir -p "$work/corpus" "$work/findings"
  if [ -d "$here/corpus/$name" ]; then
    cp -R "$here/corpus/$name/." "$work/corpus/"
  fi
  dict=()
  [ -f "$here/$name.dict" ] && dict=(-dict="$here/$name.dict")
  # A target's own options (fuzz/<target>.options, one a line, # for comments).
  own=()
  if [ -f "$here/$name.options" ]; then
    while read -r option; do
      case "$option" in ''|'#'*) ;; *) own+=("$option") ;; esac
    done <"$here/$name.options"
  fi
  echo "== $name: ${seconds}s on $(ls "$work/corpus" | wc -l) seeds" >&2
  status=0
  # The sanitizers' own options: a leak or an undefined behaviour is a finding too.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
    "$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$work/findings/" "${dict[@]}" "${own[@]}" "${extra[@]}" "$work/corpus" \
    >"$work/log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  findings=$(ls "$work/findings" | wc -l)
  if [ "$status" -ne 0 ] && [ "$findings" -eq 0 ]; then
    findings=1  # it stopped on something that left no input behind
  fi
  line="$name: ${executions:-0} executions, $findings findings, $(ls "$work/corpus" | wc -l) corpus inputs"
  summary+=("$line")
  if [ "$findings" -ne 0 ]; then
    failed=1
    echo "-- $name failed (exit $status); the end of its log:" >&2
    tail -40 "$work/log" >&2
    echo "-- inputs kept in $work/findings" >&2
  fi
done

echo "fuzz summary (${seconds}s per target):"
printf '  %s\n' "${summary[@]}"
if [ "$failed" -eq 0 ] && [ "${KEEP_SCRATCH:-0}" != 1 ]; then
  rm -rf "$scratch"
else
  echo "scratch directory: $scratch"
fi
exit "$failed"
