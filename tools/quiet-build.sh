#!/usr/bin/env bash
# Builds a target of a configured tree and shows only its progress, on one
# line (rewritten in place on a terminal, once at the end otherwise); the
# build's own output goes to BUILD_DIR/build.log, and is shown when the
# build fails.
#
# Usage: tools/quiet-build.sh BUILD_DIR TARGET JOBS
set -u
build=$1 target=$2 jobs=$3
log=$build/build.log
label="building $target in $build/"
on_terminal=no
[ -t 1 ] && on_terminal=yes

cmake --build "$build" -j "$jobs" --target "$target" 2>&1 | tee "$log" |
  while IFS= read -r line; do
    if [ $on_terminal = yes ] && [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
      printf '\r%s %3d%%' "$label" "${BASH_REMATCH[1]}"
    fi
  done
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 0 ]; then
  [ $on_terminal = yes ] && printf '\r%s failed\n' "$label" || echo "$label failed"
  grep -Ev '^\[ *[0-9]+%\] |^g?make(\[[0-9]+\])?: (Entering|Leaving) directory' "$log"
  exit "$rc"
fi
[ $on_terminal = yes ] && printf '\r%s done\n' "$label" || echo "$label done"
