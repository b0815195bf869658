#!/usr/bin/env bash
# The bash completion of completion/quoxcfg, loaded into a bash as
# bash-completion loads it, asked as bash asks when Tab is pressed: each
# case is the words on the line and what completing the last one offers.
# It must work with and without the bash-completion package's helpers.
#
# Usage: completion_test.sh SOURCE_DIR
# Exit 0 passed, 1 failed.
set -u
source_dir=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quox-completion.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/doors/quox" "$scratch/dosbox"
: >"$scratch/dosbox.conf"
: >"$scratch/doors.txt"
status=0

# Completes the words given (the last one the word being completed), in a
# bash started afresh in the scratch directory, with bash-completion's own
# helpers loaded first when HELPERS is "yes"; prints what it offers, one a
# line, sorted.
complete_words() {
  local helpers=$1
  shift
  (cd "$scratch" && HELPERS=$helpers COMPLETION="$source_dir/completion/quoxcfg" \
    bash --norc --noprofile -c '
      if [ "$HELPERS" = yes ]; then
        source /usr/share/bash-completion/bash_completion 2>/dev/null || exit 3
      fi
      source "$COMPLETION"
      COMP_WORDS=("$@")
      COMP_CWORD=$(($# - 1))
      COMP_LINE="$*"
      COMP_POINT=${#COMP_LINE}
      _quoxcfg quoxcfg "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      printf "%s\n" "${COMPREPLY[@]}" | sort' bash "$@")
}

check() {  # EXPECTED WORDS...
  local expected=$1
  shift
  local helpers got
  for helpers in no yes; do
    got=$(complete_words "$helpers" "$@")
    local rc=$?
    if [ $rc -eq 3 ]; then
      continue  # bash-completion is not installed: the plain case stands alone
    fi
    got=$(echo "$got" | sed 's:/$::' | paste -sd ' ')
    if [ "$got" != "$expected" ]; then
      echo "FAIL: '$*' (bash-completion helpers: $helpers) offers '$got', not '$expected'"
      status=1
    fi
  done
}

check "status" quoxcfg st
check "--lord-dir" quoxcfg install --l
check "install status uninstall" quoxcfg ""
check "uninstall" quoxcfg -q un
check "--delete-files --dosbox-conf --dry-run" quoxcfg uninstall --d
check "--all" quoxcfg --module-dir doors status --a
check "--announce" quoxcfg install --an
check "--help" quoxcfg --he
# Directories for --module-dir, files (and directories) for --dosbox-conf.
check "doors dosbox" quoxcfg --module-dir do
check "doors/quox" quoxcfg --module-dir doors/q
check "doors doors.txt dosbox dosbox.conf" quoxcfg --dosbox-conf do
check "dosbox dosbox.conf" quoxcfg status --dosbox-conf = dos
check "doors dosbox" quoxcfg install --module-dir = do
# A DOS directory is not completed from the host's names.
check "" quoxcfg install --lord-dir do

[ $status -eq 0 ] && echo "bash completion: every case as expected"
exit $status
