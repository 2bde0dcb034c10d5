#!/usr/bin/env bash
# Runs every libFuzzer target of $BUILD/fuzzers.txt for SECONDS on its seed
# corpus (fuzz/corpus/<target>, read only; what the run adds goes to
# $BUILD/fuzz-corpus/<target>) and prints executions and coverage per target.
# A finding stops with the input under $BUILD/fuzz-findings/<target>/: add it
# to fuzz/regressions/<target>/ together with the fix.
set -uo pipefail
seconds=${1:-60}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:?}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
summary=()
while read -r name program; do
  [[ -z $name ]] && continue
  corpus=$BUILD/fuzz-corpus/$name findings=$BUILD/fuzz-findings/$name
  mkdir -p "$corpus" "$findings"
  log=$BUILD/fuzz-$name.log
  printf '== fuzzing %s for %s s\n' "$name" "$seconds" >&2
  "$program" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" "$corpus" "$ROOT/fuzz/corpus/$name" >"$log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  if ((rc != 0)); then
    status=1
    summary+=("$name: FINDING (exit $rc), see $log and $findings")
  else
    summary+=("$name: ${execs:-?} executions, ${cov:-no coverage line}")
  fi
done <"$BUILD/fuzzers.txt"
printf '%s\n' "${summary[@]}"
exit $status
