#!/usr/bin/env bash
# Lays out a small stand-in LORD installation under DEMO_DIR (by default
# BUILD_DIR/demo) and runs BUILD_DIR/quoxcfg on it, as an operator would run
# it from the module's directory; when the program ends, says where the tree
# is and how to see what the program changed in it. Builds nothing itself:
# `make demo` builds first. Every run starts afresh.
#
#   DEMO_DIR/C            drive C: (QUOXCFG_DRIVE_C)
#   DEMO_DIR/C/LORD       the game's directory, files in DOS form (CR LF)
#   DEMO_DIR/C/DOORS/QUOX the module's directory, with quoxcfg in it
#   DEMO_DIR/before       drive C: as it was laid out, to compare with
#
# Usage: tools/make-demo.sh BUILD_DIR [DEMO_DIR]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [DEMO_DIR]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
binary="$build/quoxcfg"
if [ ! -x "$binary" ]; then
  echo "$0: $binary is not built yet; run 'make demo'" >&2
  exit 1
fi

demo=${2:-$build/demo}
shown=${2:-$1/demo}  # as the caller named it
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
# The tree is removed before each run: never a directory that holds anything
# but an earlier demo.
if [ -n "$(ls -A "$demo")" ] && [ ! -d "$demo/C/LORD" ]; then
  echo "$0: $demo is not empty and holds no earlier demo; give an empty or new directory" >&2
  exit 1
fi
lord="$demo/C/LORD"
module="$demo/C/DOORS/QUOX"
rm -rf -- "$demo"
mkdir -p "$lord" "$module"

# Writes its arguments to a file as DOS text lines, each ended by CR LF.
dos_lines() {
  local file=$1
  shift
  : > "$file"
  local line
  for line in "$@"; do printf '%s\r\n' "$line" >> "$file"; done
}

# A stand-in for the game's program: only its presence is tested.
printf 'MZ stand-in for LORD.EXE\r\n' > "$lord/LORD.EXE"

dos_lines "$lord/3RDPARTY.DAT" \
  "; Other places - the in-game modules of this game." \
  "; Each module takes two lines: the batch file that starts it, then the" \
  "; text shown in the menu. Lines starting with a semicolon are notes." \
  ";" \
  'C:\LORD\WILLOW.BAT *' \
  '`2Rest at the `0Weeping Willow Inn' \
  'C:\LORD\QUARRY.BAT *' \
  '`2Explore `0The Old Quarry'

dos_lines "$lord/MAINT.BAT" \
  "@ECHO OFF" \
  "REM Nightly upkeep of the in-game modules" \
  "CALL WILLOW.BAT /M" \
  "CALL QUARRY.BAT /M"

dos_lines "$lord/LOGNOW.TXT" \
  '`2  Redfern the Bold has slain the hill troll!' \
  '`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-' \
  '`2  Mirela was seen leaving the Weeping Willow Inn.'

dos_lines "$lord/Bar.txt" \
  '`0Old Hob`2 wipes down the counter with a grey rag.' \
  '`2  "Another cold one, friend?"' \
  '`0Mirela`2 taps her mug on the table.' \
  '`2  "They say the quarry is haunted at night."' \
  '`0Redfern`2 laughs loudly.' \
  '`2  "Haunted by what, the stonecutters'"'"' ghosts?"' \
  '`0Old Hob`2 shrugs.' \
  '`2  "Something took three sheep last week."' \
  '`0Tamsin`2 looks up from her cards.' \
  '`2  "Sheep wander off. That is what sheep do."' \
  '`0Mirela`2 frowns.' \
  '`2  "Not with the gate still latched, they don'"'"'t."' \
  '`0Redfern`2 stands and straightens his belt.' \
  '`2  "Then I will go and have a look myself."' \
  '`0Tamsin`2 rolls her eyes.' \
  '`2  "Take a lantern this time, hero."' \
  '`0Old Hob`2 puts a candle stub on the counter.' \
  '`2  "On the house. Bring it back lit."'

# The module's own files, as stand-ins.
for name in ZEMBREL.EXE ZEMBREL.DOC FILE_ID.DIZ ZEMBREL1.DAT ZEMBREL2.DAT ZEMBREL3.DAT QUOX.DAT; do
  printf 'stand-in for %s\r\n' "$name" > "$module/$name"
done
cp "$binary" "$module/quoxcfg"
# The tree as laid out, to compare with afterwards; the program is the same
# file in both.
cp -a "$demo/C" "$demo/before"
ln -f "$module/quoxcfg" "$demo/before/DOORS/QUOX/quoxcfg"

cd "$module"
# The screen's code page 437 glyphs (the menu's marker, box lines) need a
# UTF-8 locale; a fresh root shell often has none set.
case "$(locale charmap 2>/dev/null)" in
  UTF-8) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
rc=0
QUOXCFG_DRIVE_C="$demo/C" ./quoxcfg || rc=$?
echo "The sample tree is $shown/C (drive C:, the LORD directory $shown/C/LORD)."
echo "What the program changed in it:  diff -ru $shown/before $shown/C"
exit $rc
