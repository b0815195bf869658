#!/usr/bin/env bash
# Starts DOSBox headless as an operator would start it for LORD, with a
# configuration, or without one (then DOSBox picks its own), and shows what
# its drive C: is: the text of C:\MARK.TXT, copied out through a drive of
# its own, or NONE when C: shows no such file.
#   show_drive_c.sh START_DIR HOME OUT_DIR [CONF]
# DOSBox is started in START_DIR with HOME as its home; OUT_DIR (empty) is
# where the copy goes. Exit code 77 when DOSBox is not installed.
set -eu
start=$1 home=$2 out=$3 conf=${4:-}
command -v dosbox >/dev/null || { echo "dosbox is not installed" >&2; exit 77; }
args=(-noconsole)
[ -n "$conf" ] && args+=(-conf "$conf")
cd "$start"
HOME=$home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
  dosbox "${args[@]}" -c "mount y \"$out\"" -c 'copy c:\mark.txt y:\result.txt' -c exit \
  >"$out/dosbox.log" 2>&1 || { cat "$out/dosbox.log" >&2; exit 1; }
if [ -f "$out/RESULT.TXT" ]; then tr -d '\r\n' <"$out/RESULT.TXT"; else printf NONE; fi
