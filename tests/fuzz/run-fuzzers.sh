#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each one for a while.
# Usage: run-fuzzers.sh BUILD_DIR SECONDS_PER_TARGET
# First every saved crash in tests/fuzz/regressions/<target>/ is run again
# (each must pass now), then the target fuzzes from its seeds for the given
# time. The seeds are copied, so the fuzzer's own findings stay in BUILD_DIR.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=$2
targets="colour_ansi line_editor text_filter setup_check"

if ! command -v clang++ >/dev/null 2>&1 ||
   ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "fuzzing skipped: clang++ and libclang-rt-14-dev are needed (apt-get install clang libclang-rt-14-dev)"
  exit 0
fi
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null || exit 1

# One target: its saved crashes, then fuzzing for the given time. Prints its
# line; the exit code says whether it passed.
run_target() {
  local t=$1
  local fuzzer="$build/${t}_fuzzer"
  if [ -d "$here/regressions/$t" ] && [ -n "$(ls -A "$here/regressions/$t")" ]; then
    "$fuzzer" "$here/regressions/$t"/* >"$build/$t-regressions.log" 2>&1 ||
      { echo "$t: a saved crash fails again (see $build/$t-regressions.log)"; return 1; }
  fi
  local work="$build/corpus/$t"
  mkdir -p "$work" "$build/artifacts/$t"
  cp -n "$here/corpus/$t"/* "$work"/
  local max_len=4096
  [ "$t" = text_filter ] && max_len=65536
  "$fuzzer" -max_total_time="$seconds" -max_len=$max_len -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t/" "$work" >"$build/$t.log" 2>&1
  local rc=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log")
  if [ $rc -ne 0 ]; then
    echo "$t: FAILED after ${runs:-?} executions; crash saved in $build/artifacts/$t/ (log $build/$t.log)"
    return 1
  fi
  echo "$t: ${seconds}s, ${runs:-?} executions, no crash"
}

# The targets side by side (each is one process), their lines in order.
pids=()
for t in $targets; do
  run_target "$t" >"$build/$t.line" &
  pids+=($!)
done
status=0
i=0
for t in $targets; do
  wait "${pids[$i]}" || status=1
  cat "$build/$t.line"
  i=$((i + 1))
done
exit $status
