#!/usr/bin/env bash
# The tests of `make test`, after the format check and the packages: every
# test of the plain build, every test of the sanitizer build (ASan + UBSan),
# and each fuzzer briefly. Steps that do not depend on each other overlap:
# the sanitizer build is made while the plain build's tests run, and the
# fuzzers are built and run while the sanitizer build's tests run. The output
# of overlapping steps goes to logs that are shown, whole, once both are done,
# so that their lines never mix.
#
# Usage: run-tests.sh PLAIN_BUILD ASAN_BUILD FUZZ_BUILD FUZZ_SECONDS
# The exit code is non-zero when any step failed.
set -u
plain=$1 asan=$2 fuzz=$3 fuzz_seconds=$4
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
here=$(cd "$(dirname "$0")/.." && pwd)
logs=$(mktemp -d "${TMPDIR:-/tmp}/quox-test-logs.XXXXXX")
trap 'rm -rf "$logs"' EXIT
status=0

# Runs the steps given as "name:command" side by side, then shows each log in
# turn with whether its step passed.
side_by_side() {
  local pids=() names=()
  for step in "$@"; do
    local name=${step%%:*}
    bash -c "start=\$SECONDS; ${step#*:}; rc=\$?; echo \$((SECONDS - start)) >'$logs/$name.time'; exit \$rc" \
      >"$logs/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
  done
  for i in "${!pids[@]}"; do
    local rc=0
    wait "${pids[$i]}" || rc=$?
    local took
    took=$(cat "$logs/${names[$i]}.time" 2>/dev/null || echo "?")
    echo "==== ${names[$i]} ($([ $rc -eq 0 ] && echo passed || echo "FAILED, exit code $rc"), ${took} s)"
    cat "$logs/${names[$i]}.log"
    [ $rc -eq 0 ] || status=1
  done
}

configure() {
  cmake -S "$here" -B "$1" "${@:2}" >/dev/null ||
    { echo "make: configuring $1 failed; 'make deps' installs what the build needs" >&2; exit 1; }
}

configure "$plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
configure "$asan" -DCMAKE_BUILD_TYPE=Debug -DQUOX_SANITIZE=ON -DBUILD_TESTING=ON -DQUOX_BENCH=OFF
start=$SECONDS
cmake --build "$plain" -j "$jobs" || exit 1
echo "==== plain-build (passed, $((SECONDS - start)) s)"

asan_env="ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1"
side_by_side \
  "plain-tests:cd '$plain' && ctest --output-on-failure -j $jobs" \
  "asan-build:cmake --build '$asan' -j $jobs"
[ $status -eq 0 ] || exit $status
side_by_side \
  "asan-tests:cd '$asan' && $asan_env ctest --output-on-failure -j $jobs" \
  "fuzzers:'$here/tests/fuzz/run-fuzzers.sh' '$fuzz' $fuzz_seconds"
exit $status
