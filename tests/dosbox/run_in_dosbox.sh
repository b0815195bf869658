#!/usr/bin/env bash
# Runs a batch file of a sample LORD tree in DOSBox, headless, the way LORD
# would: from the LORD directory, with drive C: mounted on the tree's root.
# Afterwards C:\CWD.OUT holds the directory the shell ended in.
#   run_in_dosbox.sh C_ROOT LORD_DIR COMMAND...
# e.g. run_in_dosbox.sh /tmp/t/C LORD "call quox.bat *"
# Exit code 77 when DOSBox is not installed (the caller skips).
set -eu
root=$1 lord=$2
shift 2
command -v dosbox >/dev/null || { echo "dosbox is not installed" >&2; exit 77; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# A private HOME keeps DOSBox's own configuration file out of the user's.
HOME=$home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
  dosbox -noconsole -c "mount c \"$root\"" -c "c:" -c "cd \\$lord" -c "$*" \
    -c "cd > C:\\CWD.OUT" -c "exit" >"$home/log" 2>&1 || {
  cat "$home/log" >&2
  exit 1
}
