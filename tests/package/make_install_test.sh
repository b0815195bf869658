#!/usr/bin/env bash
# `make install` into a staging directory from a build tree of its own, as
# from a fresh clone: it builds the program and its manual page but none of
# the tests (nor their fault seam), and installs the binary without its
# debug information (which the build tree's own binary keeps), beside the
# manual page, the README, the copyright file, the change log and the bash
# completion.
#
# Usage: make_install_test.sh SOURCE_DIR VERSION
# Exit 0 passed, 1 failed, 77 skipped (no readelf).
set -u
source=$1 version=$2

if ! command -v readelf >/dev/null 2>&1; then
  echo "skipped: readelf is not installed (it tells whether a binary has debug information)"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quox-make-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# Run as from a shell, not as part of the make that may have started ctest.
unset MAKEFLAGS MFLAGS MAKELEVEL
if ! make -C "$source" install RELEASE_BUILD="$scratch/build" DESTDIR="$scratch/stage" PREFIX=/usr \
  JOBS=4 >"$scratch/make.log" 2>&1; then
  tail -n 30 "$scratch/make.log"
  fail "make install failed"
  exit 1
fi

has_debug_info() { readelf -S "$1" | grep -q '\.debug_info'; }
program=$scratch/stage/usr/bin/quoxcfg
if [ ! -x "$program" ]; then
  fail "no executable usr/bin/quoxcfg under the staging directory"
else
  first=$("$program" --version </dev/null 2>&1 | head -n 1)
  [ "$first" = "quoxcfg $version" ] || fail "the installed program says '$first', not 'quoxcfg $version'"
  has_debug_info "$program" && fail "the installed program carries debug information"
  has_debug_info "$scratch/build/quoxcfg" ||
    fail "the build tree's program has no debug information, so stripping was not shown"
  # The fault seam of the tests' builds is not in it: nothing reads the
  # variable that drives it.
  grep -q QUOXCFG_FAULT "$program" && fail "the installed program holds the tests' fault seam"
fi
for file in usr/share/man/man1/quoxcfg.1.gz usr/share/doc/quoxcfg/README.md \
  usr/share/doc/quoxcfg/copyright usr/share/doc/quoxcfg/changelog.gz \
  usr/share/bash-completion/completions/quoxcfg; do
  [ -f "$scratch/stage/$file" ] || fail "no $file under the staging directory"
done
# No test was built: the tree was made without them, and none of their
# programs is there.
grep -q '^BUILD_TESTING:BOOL=OFF$' "$scratch/build/CMakeCache.txt" ||
  fail "the build tree was configured with the tests"
built_tests=$(find "$scratch/build" -type f -name '*_test' -perm -u+x | head -n 3)
[ -z "$built_tests" ] || fail "make install built test programs: $built_tests"

[ $status -eq 0 ] && echo "make install: the program alone, stripped ($(stat -c %s "$program") bytes)"
exit $status
