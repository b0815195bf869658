#!/usr/bin/env bash
# The tests of `make test`, after the format check and the packages: every
# test of the plain build, every test of the sanitizer build (ASan + UBSan),
# and each fuzzer briefly. Steps that do not depend on each other overlap:
# the sanitizer build is made while the plain build's tests run, and the
# fuzzers are built and run while the sanitizer build's tests run.
#
# Each step says in one line that it passed (with its count and time); a
# step that failed shows what failed: a build its output, a test run the
# whole output of each test that failed and ctest's summary, the fuzzers
# their lines. The steps' whole logs are kept in the plain build's tree
# (PLAIN_BUILD/Testing/make-test-STEP.log) until the next run.
#
# Usage: run-tests.sh PLAIN_BUILD ASAN_BUILD FUZZ_BUILD FUZZ_SECONDS
# The exit code is non-zero when any step failed.
set -u
plain=$1 asan=$2 fuzz=$3 fuzz_seconds=$4
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
here=$(cd "$(dirname "$0")/.." && pwd)
logs=$(mktemp -d "${TMPDIR:-/tmp}/quox-test-logs.XXXXXX")
status=0

# What a failed build printed, without make's progress and directory lines.
build_errors() {
  grep -Ev '^\[ *[0-9]+%\] |^g?make(\[[0-9]+\])?: (Entering|Leaving) directory' "$1"
}

# A ctest log, told short: on success its count; on failure each failed
# test's status line and whole output, then ctest's summary. Runs of the
# dots that pad the names are cut to three.
ctest_told() {  # LOG PASSED(0|1)
  if [ "$2" -eq 0 ]; then
    local total skipped
    total=$(sed -n 's/^.*tests passed, [0-9]* tests failed out of \([0-9]*\)$/\1/p' "$1" | tail -n 1)
    skipped=$(grep -c '\*\*\*Skipped' "$1")
    echo "${total:-?} tests$([ "$skipped" -gt 0 ] && echo ", $skipped skipped")"
    return
  fi
  awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      showing = $0 !~ / Passed +[0-9.]+ sec$/ && $0 !~ /\*\*\*Skipped/
      if (showing) print ""
    }
    /^ +Start +[0-9]+: / { showing = 0; next }
    /^[0-9]+% tests passed/ { showing = 1; print "" }
    showing { gsub(/\.\.\.\.+/, "..."); print }
  ' "$1"
}

# The fuzzers' line: how many targets ran without a crash, or why none ran.
fuzzers_told() {
  grep -m 1 '^fuzzing skipped' "$1" && return
  echo "$(grep -c 'no crash$' "$1") targets, no crash"
}

# Runs the steps given as "kind:name:command" side by side (kind: build,
# ctest or fuzz), then tells each in turn.
side_by_side() {
  local pids=() kinds=() names=()
  for step in "$@"; do
    local kind=${step%%:*} rest=${step#*:}
    local name=${rest%%:*} command=${rest#*:}
    bash -c "start=\$SECONDS; $command; rc=\$?; echo \$((SECONDS - start)) >'$logs/$name.time'; exit \$rc" \
      >"$logs/$name.log" 2>&1 &
    pids+=($!)
    kinds+=("$kind")
    names+=("$name")
  done
  for i in "${!pids[@]}"; do
    local rc=0
    wait "${pids[$i]}" || rc=$?
    tell "${kinds[$i]}" "${names[$i]}" "$rc"
  done
}

# One line for a step that passed; what failed for one that did not.
tell() {  # KIND NAME EXIT_CODE
  local kind=$1 name=$2 rc=$3 took detail=""
  took=$(cat "$logs/$name.time" 2>/dev/null || echo "?")
  if [ "$rc" -eq 0 ]; then
    [ "$kind" = ctest ] && detail="$(ctest_told "$logs/$name.log" 0), "
    [ "$kind" = fuzz ] && detail="$(fuzzers_told "$logs/$name.log"), "
    echo "make test: $name passed (${detail}${took} s)"
    return
  fi
  echo "make test: $name FAILED (exit code $rc, ${took} s):"
  case $kind in
    build) build_errors "$logs/$name.log" ;;
    ctest) ctest_told "$logs/$name.log" 1 ;;
    *) cat "$logs/$name.log" ;;
  esac
  status=1
}

# The whole logs, kept in the plain tree for a closer look.
keep_logs() {
  mkdir -p "$plain/Testing" 2>/dev/null || return
  for log in "$logs"/*.log; do
    [ -f "$log" ] && cp "$log" "$plain/Testing/make-test-$(basename "$log")"
  done
}
trap 'keep_logs; rm -rf "$logs"' EXIT

configure() {
  cmake -S "$here" -B "$1" "${@:2}" >/dev/null ||
    { echo "make: configuring $1 failed; 'make deps' installs what the build needs" >&2; exit 1; }
}

configure "$plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
configure "$asan" -DCMAKE_BUILD_TYPE=Debug -DQUOX_SANITIZE=ON -DBUILD_TESTING=ON -DQUOX_BENCH=OFF
side_by_side "build:plain-build:cmake --build '$plain' -j $jobs"
[ $status -eq 0 ] || exit $status

asan_env="ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1"
side_by_side \
  "ctest:plain-tests:cd '$plain' && ctest --output-on-failure -j $jobs" \
  "build:asan-build:cmake --build '$asan' -j $jobs"
[ $status -eq 0 ] || exit $status
side_by_side \
  "ctest:asan-tests:cd '$asan' && $asan_env ctest --output-on-failure -j $jobs" \
  "fuzz:fuzzers:'$here/tests/fuzz/run-fuzzers.sh' '$fuzz' $fuzz_seconds"
exit $status
