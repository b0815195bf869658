#!/usr/bin/env bash
# The benchmarks, each beside the tool an operator would use instead, measured
# in the same run and reported as ratios. Never fails on a time: the exit code
# is non-zero only when a benchmark could not run or an output was wrong.
#
# Usage: bench/run.sh [BUILD_DIR]        (make bench uses build/)
#   QUOX_BENCH_MB=200     size of the large module list, in MB
#   QUOX_BENCH_RUNS=5     timed runs of each file command
#   QUOX_BENCH_STARTS=20  start-ups of each program for the median
#   QUOX_BENCH_KEYS=300   keys pressed in each menu for the median
set -euo pipefail

build=${1:-build}
drivers=$build/bench
big_mb=${QUOX_BENCH_MB:-200}
small_mb=$(( big_mb / 10 > 0 ? big_mb / 10 : 1 ))
runs=${QUOX_BENCH_RUNS:-5}
starts=${QUOX_BENCH_STARTS:-20}
keys=${QUOX_BENCH_KEYS:-300}
status=0

for tool in "$drivers/make_lines" "$drivers/file_driver" "$drivers/minimal_filter" "$drivers/durable_writes" "$drivers/pty_bench"; do
  [ -x "$tool" ] || { echo "bench: $tool is missing; build first (make build)" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "bench: hyperfine is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quox-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
need_kb=$(( big_mb * 1000 * 8 ))
free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt "$need_kb" ]; then
  echo "bench: $work has ${free_kb} KiB free, the file benchmarks need about ${need_kb}; set QUOX_BENCH_MB lower" >&2
  exit 1
fi

# Peak resident memory of one driver run, in KiB (the driver reports it).
peak_kib() { "$@" 2>&1 >/dev/null | awk '/^peak_rss_kib/ { print $2 }'; }

# Median of one command from a hyperfine CSV export, in seconds.
median_of() { awk -F, -v name="$2" '$1 == name { print $4 }' "$1"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "MISSED") }'; }

# The filter at four sizes, in both of its modes (3RDPARTY.DAT's entries,
# MAINT.BAT's calls), beside the least a safe filter does
# (bench/minimal_filter.cc: 1 MiB reads, the name searched for sixteen bytes
# at a time, the kept spans written straight from the read buffer, flushed,
# renamed, the directory flushed) and beside grep, which flushes nothing. The grep targets hold at the smallest and the large size.
tiny_mb=$(( big_mb / 100 > 0 ? big_mb / 100 : 1 ))
huge_mb=$(( big_mb * 5 ))
minimal_limit=1.15
grep_limit_tiny=1.0
grep_limit_big=0.45
# Where the minimal safe filter itself takes more than this share of grep's
# time (grep's time moves with the disk, the flush does not), a grep target
# is out of reach by construction: the 1.15 x minimal target holds alone.
grep_waiver_tiny=0.87  # 1.0 / 1.15
grep_waiver_big=0.4

# The lines the filter keeps, by a plain reading of the rules (each line ends
# in CR LF, which the rules do not look at). MAINT.BAT: every line whose
# command, after blanks, @ and CALL, is quox.bat or quox (with or without a
# path) goes. 3RDPARTY.DAT: lines pair as LORD pairs them (a ";" line where an
# entry would begin is a comment), and an entry whose first word is quox.bat
# goes with its text.
maintenance_reference() {
  LC_ALL=C awk '
    function name(word) { sub(/.*[\\\/:]/, "", word); return toupper(word) }
    { line = $0; sub(/\r$/, "", line); sub(/^[ \t@]+/, "", line)
      match(line, /^[^ \t\/,;=+<>|]*/); word = substr(line, 1, RLENGTH)
      if (toupper(word) == "CALL") {
        line = substr(line, RLENGTH + 1); sub(/^[ \t,;=]+/, "", line)
        match(line, /^[^ \t\/,;=+<>|]*/); word = substr(line, 1, RLENGTH)
      }
      if (name(word) != "QUOX.BAT" && name(word) != "QUOX") print }' "$1"
}
module_list_reference() {
  LC_ALL=C awk '
    { line = $0; sub(/\r$/, "", line)
      if (in_entry) { in_entry = 0; if (!ours) print; next }
      if (substr(line, 1, 1) == ";") { print; next }
      word = line; sub(/^[ \t]+/, "", word); sub(/[ \t].*/, "", word); sub(/.*[\\\/:]/, "", word)
      in_entry = 1; ours = toupper(word) == "QUOX.BAT"
      if (!ours) print }' "$1"
}

# Prints the verdict line of one ratio against its limit.
report_ratio() {  # LABEL RATIO LIMIT
  printf '    %-34s %s   target <= %s: %s\n' "$1" "$2" "$3" "$(verdict "$2" "$3")"
}

# A grep target. Where the minimal safe filter itself is beyond the target's
# waiver, a ratio above the target is no miss: the 1.15 x minimal target
# holds alone there.
report_grep_target() {  # SIZE RATIO_MAINT RATIO_3RD RATIO_MINIMAL LIMIT WAIVER
  local waived=no label ratio
  awk -v r="$4" -v w="$6" 'BEGIN { exit !(r > w) }' && waived=yes
  printf '    %-34s %s   (the limit; above %s, the grep target is waived)\n' \
    "minimal safe filter / grep" "$4" "$6"
  for label in MAINT.BAT 3RDPARTY.DAT; do
    ratio=$2
    [ "$label" = 3RDPARTY.DAT ] && ratio=$3
    if [ "$(verdict "$ratio" "$5")" = met ] || [ "$waived" = no ]; then
      report_ratio "$label / grep -v -i" "$ratio" "$5"
    else
      printf '    %-34s %s   target <= %s: waived (the minimal safe filter takes %s x grep here)\n' \
        "$label / grep -v -i" "$ratio" "$5" "$4"
    fi
  done
}

# The outputs, byte for byte: the minimal safe filter as grep's (the regular
# expression and a fixed string: the generated file holds no near-miss), the
# program's two modes as the plain reading of their rules. Notes the peak
# memory of the two modes in $work/peaks.
check_filter_outputs() {  # SOURCE SIZE_MB
  local peak_maint peak_list
  cp "$1" "$work/MAINT.BAT"
  cp "$1" "$work/3RDPARTY.DAT"
  cp "$1" "$work/MINIMAL.DAT"
  peak_maint=$(peak_kib "$drivers/file_driver" filter "$work/MAINT.BAT")
  peak_list=$(peak_kib "$drivers/file_driver" filter "$work/3RDPARTY.DAT" --module-list)
  "$drivers/minimal_filter" "$work/MINIMAL.DAT" "$work/MINIMAL.TMP"
  LC_ALL=C grep -v -i 'quox.bat' "$1" > "$work/grep.out" || true
  LC_ALL=C grep -v -i -F 'quox.bat' "$1" > "$work/grepF.out" || true
  maintenance_reference "$1" > "$work/maint.out"
  module_list_reference "$1" > "$work/list.out"
  if cmp -s "$work/MAINT.BAT" "$work/maint.out" && cmp -s "$work/grep.out" "$work/grepF.out" &&
     cmp -s "$work/MINIMAL.DAT" "$work/grep.out" && cmp -s "$work/3RDPARTY.DAT" "$work/list.out"; then
    echo "  outputs identical (the minimal safe filter to grep -v -i quox.bat and grep -F; MAINT.BAT and 3RDPARTY.DAT to their rules read plainly): yes"
  else
    echo "  outputs identical: NO"
    status=1
  fi
  rm -f "$work/grepF.out" "$work/maint.out" "$work/list.out" "$work/MAINT.BAT" "$work/3RDPARTY.DAT" "$work/MINIMAL.DAT"
  echo "$2 $peak_maint $peak_list" >> "$work/peaks"
}

# One size: outputs, memory, then the timed runs and their ratios.
filter_at() {  # SIZE_MB RUNS
  local mb=$1 size_runs=$2 src=$work/src.dat csv=$work/filter.csv
  local t_maint t_list t_minimal t_grep r_maint r_list r_minimal
  echo "-- ${mb} MB"
  "$drivers/make_lines" "$src" "$mb" | sed 's/^/  /'
  check_filter_outputs "$src" "$mb"
  # In rounds, each starting with the next command in turn: a disk that is
  # slower for a while then slows every command alike, not the first one.
  local rounds=$(( size_runs >= 10 ? 5 : 1 )) round command name
  local -a names=(maint list minimal grep)
  local -A commands=(
    [maint]="'$drivers/file_driver' filter '$work/MAINT.BAT' 2>/dev/null"
    [list]="'$drivers/file_driver' filter '$work/3RDPARTY.DAT' --module-list 2>/dev/null"
    [minimal]="'$drivers/minimal_filter' '$work/MINIMAL.DAT' '$work/MINIMAL.TMP'"
    [grep]="LC_ALL=C grep -v -i quox.bat '$src' > '$work/grep.out'")
  local -A prepares=(
    [maint]="cp '$src' '$work/MAINT.BAT' && sync" [list]="cp '$src' '$work/3RDPARTY.DAT' && sync"
    [minimal]="cp '$src' '$work/MINIMAL.DAT' && sync" [grep]="sync")
  : > "$work/rounds"
  for (( round = 0; round < rounds; ++round )); do
    local -a args=()
    for (( command = 0; command < 4; ++command )); do
      name=${names[$(( (round + command) % 4 ))]}
      args+=(--prepare "${prepares[$name]}" -n "$name" "${commands[$name]}")
    done
    hyperfine --style basic --warmup 1 --runs $(( size_runs / rounds )) --export-csv "$csv" \
      "${args[@]}" >/dev/null
    for name in "${names[@]}"; do echo "$name $(median_of "$csv" "$name")" >> "$work/rounds"; done
  done
  t_maint=$(awk '$1 == "maint" { print $2 }' "$work/rounds" | median)
  t_list=$(awk '$1 == "list" { print $2 }' "$work/rounds" | median)
  t_minimal=$(awk '$1 == "minimal" { print $2 }' "$work/rounds" | median)
  t_grep=$(awk '$1 == "grep" { print $2 }' "$work/rounds" | median)
  printf '  median of %s runs (in rounds): MAINT.BAT %.4f s, 3RDPARTY.DAT %.4f s, minimal safe filter %.4f s, grep -v -i %.4f s\n' \
    "$size_runs" "$t_maint" "$t_list" "$t_minimal" "$t_grep"
  r_maint=$(ratio "$t_maint" "$t_grep")
  r_list=$(ratio "$t_list" "$t_grep")
  r_minimal=$(ratio "$t_minimal" "$t_grep")
  report_ratio "MAINT.BAT / minimal safe filter" "$(ratio "$t_maint" "$t_minimal")" "$minimal_limit"
  report_ratio "3RDPARTY.DAT / minimal safe filter" "$(ratio "$t_list" "$t_minimal")" "$minimal_limit"
  if [ "$mb" -eq "$tiny_mb" ]; then
    report_grep_target "$mb" "$r_maint" "$r_list" "$r_minimal" "$grep_limit_tiny" "$grep_waiver_tiny"
  elif [ "$mb" -eq "$big_mb" ]; then
    report_grep_target "$mb" "$r_maint" "$r_list" "$r_minimal" "$grep_limit_big" "$grep_waiver_big"
  else
    printf '    %-34s %s / %s   (no target)\n' "MAINT.BAT, 3RDPARTY.DAT / grep" "$r_maint" "$r_list"
  fi
  rm -f "$work/grep.out" "$work/MAINT.BAT" "$work/3RDPARTY.DAT" "$work/MINIMAL.DAT" "$src"
}

# The terminal benchmarks first, on a quiet machine: the file benchmarks
# leave gigabytes to write back and to free. Each in a process of its own:
# every start is a fork of the harness, which costs more the more memory an
# earlier part left it with.
for part in terminal keys startup cpu pause; do
  "$drivers/pty_bench" "$part" --runs "$starts" --keys "$keys" || status=1
done

# A scripted install (install --announce) on a fresh LORD tree, four
# directories deep as the tests' are, beside the least it must do for its
# six files (bench/durable_writes.cc: each written to a temporary, flushed,
# renamed, its directory flushed), both laid out anew before every run.
# The tree, as a script of its own for hyperfine's --prepare.
cat > "$work/install_tree.sh" <<'TREE'
#!/usr/bin/env bash
# Usage: install_tree.sh DIR PROGRAM
set -e
rm -rf "$1"
mkdir -p "$1/C/LORD" "$1/C/DOORS/QUOX"
cp "$2" "$1/C/DOORS/QUOX/quoxcfg"
printf 'MZ' > "$1/C/DOORS/QUOX/ZEMBREL.EXE"
printf 'MZ' > "$1/C/LORD/LORD.EXE"
printf '; LORD in-game modules\r\nC:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n' > "$1/C/LORD/3RDPARTY.DAT"
printf '@ECHO OFF\r\n' > "$1/C/LORD/MAINT.BAT"
printf 'News\r\n' > "$1/C/LORD/LOGNOW.TXT"
for i in $(seq 1 18); do printf 'line %d\r\n' "$i"; done > "$1/C/LORD/Bar.txt"
TREE
chmod +x "$work/install_tree.sh"
install_against_floor() {
  local ref=$work/install/ref tree=$work/install/run args=() name t_install t_floor
  local prepare="$work/install_tree.sh $tree $build/quoxcfg"
  "$work/install_tree.sh" "$ref" "$build/quoxcfg"
  (cd "$ref/C/DOORS/QUOX" && QUOXCFG_DRIVE_C="$ref/C" ./quoxcfg -q install --announce) || {
    echo "  wrong result: the install failed" >&2; status=1; return; }
  for name in DOORS/QUOX/QUOXCFG.CFG LORD/QUOX.BAT LORD/3RDPARTY.DAT LORD/MAINT.BAT LORD/LOGNOW.TXT LORD/Bar.txt; do
    args+=("$tree/C/$name" "$ref/C/$name")
  done
  # hyperfine stops at a run that does not end with 0.
  QUOXCFG_DRIVE_C="$tree/C" hyperfine -N -w 3 -r $(( runs * 12 )) --export-csv "$work/install.csv" \
    --prepare "$prepare" --prepare "$prepare" \
    "$tree/C/DOORS/QUOX/quoxcfg -q --module-dir $tree/C/DOORS/QUOX install --announce" \
    "$drivers/durable_writes ${args[*]}" >/dev/null 2>&1 || {
    echo "  wrong result: a timed install failed" >&2; status=1; return; }
  t_install=$(awk -F, 'NR == 2 { print $4 }' "$work/install.csv")
  t_floor=$(awk -F, 'NR == 3 { print $4 }' "$work/install.csv")
  printf '  install --announce %.2f ms, the durable writes alone %.2f ms (medians of %d)\n' \
    "$(awk -v t="$t_install" 'BEGIN { print t * 1000 }')" \
    "$(awk -v t="$t_floor" 'BEGIN { print t * 1000 }')" $(( runs * 12 ))
  report_ratio "install / durable writes" "$(ratio "$t_install" "$t_floor")" 1.1
  rm -rf "$work/install"
}
echo "== A scripted install beside its durable writes alone"
install_against_floor

echo "== The uninstall filter (FilterEntryLines) beside the minimal safe filter and grep"
: > "$work/peaks"
filter_at "$tiny_mb" $(( runs * 10 ))
[ "$small_mb" -gt "$tiny_mb" ] && filter_at "$small_mb" $(( runs * 2 ))
[ "$big_mb" -gt "$small_mb" ] && filter_at "$big_mb" "$runs"
huge_need_kb=$(( huge_mb * 1000 * 8 ))
huge_free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$huge_free_kb" -ge "$huge_need_kb" ]; then
  filter_at "$huge_mb" $(( runs > 5 ? runs / 2 : 3 ))
else
  echo "-- ${huge_mb} MB: skipped, ${huge_free_kb} KiB free where it needs about ${huge_need_kb}"
fi
peak_worst=$(awk '{ for (i = 2; i <= 3; ++i) if ($i > m) m = $i } END { print m + 0 }' "$work/peaks")
printf '  peak memory (KiB, MAINT.BAT / 3RDPARTY.DAT):%s   target < 16384 each: %s\n' \
  "$(awk '{ printf " %d MB %d / %d;", $1, $2, $3 }' "$work/peaks")" \
  "$( [ "$peak_worst" -lt 16384 ] && echo met || echo MISSED)"

echo "== The announcement on large files: LOGNOW.TXT appended, Bar.txt rotated"
news_item=$(printf '%s\r\n' "  \`0The NEW Dragon's Zembrel is now open!" \
  "  \`0Come visit and purchase your ticket today in \`0Other Places" \
  "                                \`2-\`0=\`2-\`0=\`2-\`0=\`2-" | od -An -tx1 | tr -d ' \n')
src=$work/src.dat
"$drivers/make_lines" "$src" "$big_mb" >/dev/null
# The step's own time is until the program would show its next screen; the
# whole run's also holds the start, and the end, which waits for the old bar
# file to be let go of.
announce_run() {  # DIR SIZE_MB [--close-in-step]: prints "step_seconds whole_seconds peak_kib"
  local dir=$1 before after report news_tail bar_lines
  mkdir -p "$dir"
  cp "$src" "$dir/LOGNOW.TXT"
  head -c "$(( $2 * 1000 * 1000 ))" "$src" > "$dir/Bar.txt"
  sync  # the copies' own writeback is not the announcement's
  before=$(date +%s%N)
  report=$("$drivers/file_driver" announce "$dir" ${3:-} 2>&1 >/dev/null)
  after=$(date +%s%N)
  news_tail=$(tail -c +"$(( $(stat -c %s "$src") + 1 ))" "$dir/LOGNOW.TXT" | od -An -tx1 | tr -d ' \n')
  bar_lines=$(wc -l < "$dir/Bar.txt")
  if [ "$news_tail" != "$news_item" ] || [ "$bar_lines" -ne 18 ] ||
     ! cmp -s <(head -c "$(stat -c %s "$src")" "$dir/LOGNOW.TXT") "$src"; then
    echo "  wrong result: LOGNOW.TXT not the old text and the news item, or Bar.txt not 18 lines" >&2
    touch "$work/wrong"  # this may run in a subshell: the flag tells the main one
  fi
  awk -v ns=$(( after - before )) -v report="$report" 'BEGIN {
    n = split(report, lines, "\n")
    for (i = 1; i <= n; ++i) { split(lines[i], f, " "); value[f[1]] = f[2] }
    printf "%.4f %.4f %d", value["step_seconds"], ns / 1e9, value["peak_rss_kib"] }'
  rm -rf "$dir"
}

read -r t_small w_small p_small <<< "$(announce_run "$work/lord-small" "$small_mb")"
: > "$work/late" ; : > "$work/inside"
for (( i = 0; i < runs; ++i )); do
  announce_run "$work/lord-big" "$big_mb" >> "$work/late"; echo >> "$work/late"
  announce_run "$work/lord-big" "$big_mb" --close-in-step >> "$work/inside"; echo >> "$work/inside"
done
t_big=$(awk '{ print $1 }' "$work/late" | median)
w_big=$(awk '{ print $2 }' "$work/late" | median)
p_big=$(awk '{ if ($3 > m) m = $3 } END { print m + 0 }' "$work/late")
t_inside=$(awk '{ print $1 }' "$work/inside" | median)
printf '  news file of %d MB, bar file of %d MB: step %.4f s (whole run %.3f s), peak %d KiB\n' "$big_mb" "$small_mb" "$t_small" "$w_small" "$p_small"
printf '  news file of %d MB, bar file of %d MB: step %.4f s (whole run %.3f s), peak %d KiB, median of %d\n' "$big_mb" "$big_mb" "$t_big" "$w_big" "$p_big" "$runs"
printf '  the same with the old bar file let go of inside the step, as before: step %.4f s\n' "$t_inside"
report_ratio "bar file of ${big_mb} MB, step / before" "$(ratio "$t_big" "$t_inside")" 0.3
[ -e "$work/wrong" ] && status=1
printf '  peak memory < 16384 KiB at both sizes: %s\n' "$( [ "$p_small" -lt 16384 ] && [ "$p_big" -lt 16384 ] && echo met || echo MISSED)"
rm -f "$src"

# status --all on a module list of 100,000 entries, in every shape a big
# set-up has: one launcher listed over and over (every entry after the
# first is a finding), 100,000 launchers that are there (each a batch file
# followed: a CD, its program, a CD back), 100,000 that are not, and
# 100,000 each in a directory of its own that is not there; beside them,
# 100,000 that are there, each in a directory of its own, which has no
# target. Beside each, awk opening each entry's launcher: the least a look
# at the launchers does. Memory at 1,000 entries and at 100,000 shows
# whether it grows with the list. The findings, counted, must be the ones
# planted, and the tree must be as it was.
status_tree() {  # DIR ENTRIES SHAPE(same|there|missing|own|own-there)
  local dir=$1 n=$2 shape=$3
  rm -rf "$dir"
  mkdir -p "$dir/C/LORD" "$dir/C/DOORS/QUOX" "$dir/C/DOORS/IGM" "$dir/C/MODS"
  printf 'MZ' > "$dir/C/LORD/LORD.EXE"
  printf 'MZ' > "$dir/C/DOORS/QUOX/ZEMBREL.EXE"
  printf 'MZ' > "$dir/C/DOORS/IGM/IGM.EXE"
  printf '@ECHO OFF\r\nC:\r\nCD\\DOORS\\QUOX\r\nZembrel.EXE %%1\r\nC:\r\nCD\\LORD' > "$dir/C/LORD/QUOX.BAT"
  printf '@ECHO OFF\r\nCD \\DOORS\\IGM\r\nIGM %%1\r\nCD \\LORD\r\n' > "$dir/C/LORD/IGM.BAT"
  printf '@ECHO OFF\r\ncall igm.bat /M\r\ncall quox.bat /M\r\n' > "$dir/C/LORD/MAINT.BAT"
  printf 'C:\\LORD\\\r\n' > "$dir/C/DOORS/QUOX/QUOXCFG.CFG"
  [ "$shape" = own-there ] && (cd "$dir/C/MODS" && seq -f 'D%06g' 1 $((n - 1)) | xargs mkdir)
  LC_ALL=C awk -v n="$n" -v shape="$shape" -v lord="$dir/C/LORD" -v mods="$dir/C/MODS" 'BEGIN {
    printf "; LORD in-game modules\r\nC:\\LORD\\QUOX.BAT *\r\n`2Come play the `0Zembrel.\r\n"
    for (i = 1; i < n; ++i) {
      if (shape == "same") printf "C:\\LORD\\IGM.BAT *\r\n`2Visit the `0IGM.\r\n"
      else if (shape == "own" || shape == "own-there") printf "C:\\MODS\\D%06d\\M.BAT *\r\n`2Module %d.\r\n", i, i
      else printf "C:\\LORD\\M%06d.BAT *\r\n`2Module %d.\r\n", i, i
      if (shape == "there") {
        file = sprintf("%s/M%06d.BAT", lord, i)
        printf "@ECHO OFF\r\nCD \\DOORS\\IGM\r\nIGM %%1\r\nCD \\LORD\r\n" > file
        close(file)
      } else if (shape == "own-there") {
        file = sprintf("%s/D%06d/M.BAT", mods, i)
        printf "@ECHO OFF\r\nCD \\MODS\\D%06d\r\nM %%1\r\nCD \\LORD\r\n", i > file
        close(file)
        file = sprintf("%s/D%06d/M.EXE", mods, i)
        printf "MZ" > file
        close(file)
      }
    } }' > "$dir/C/LORD/3RDPARTY.DAT"
}
tree_facts() {  # DIR: every entry but the run's output, with size, time and mode
  (cd "$1" && find . -mindepth 1 -path ./out -prune -o -printf '%p %s %T@ %m\n' | sort | md5sum)
}
status_run() {  # DIR [EXIT]: the command, as a string for hyperfine
  printf "cd '%s/C/DOORS/QUOX' && QUOXCFG_DRIVE_C='%s/C' '%s' -q --module-dir . status --all > '%s/out' 2>/dev/null; test \$? -eq %s" \
    "$1" "$1" "$(realpath "$build/quoxcfg")" "$1" "${2:-19}"
}
status_peak_kib() {  # DIR [EXIT]
  /usr/bin/time -f '%M' bash -c "$(status_run "$1" "${2:-19}")" 2>&1 >/dev/null | tail -1
}
# Opens each entry's launcher, DOS names made host paths.
awk_opener() {  # DIR
  printf "LC_ALL=C awk -v root='%s/C' 'BEGIN { RS = \"\\\\r\\\\n\" } !/^;/ && (++n %% 2) { p = \$1; gsub(/\\\\\\\\/, \"/\", p); sub(/^C:/, root, p); while ((getline l < p) > 0) k++; close(p) } END { print k + 0 }' '%s/C/LORD/3RDPARTY.DAT' > /dev/null" "$1" "$1"
}
status_all_at() {  # SHAPE LABEL EXPECTED_KIND EXPECTED_COUNT [TARGET(yes|no)]
  local dir=$work/status csv=$work/status.csv small_peak big_peak t_status t_awk before found
  local exit_code=19
  [ "$4" -eq 0 ] && exit_code=0
  status_tree "$dir" 1000 "$1"
  small_peak=$(status_peak_kib "$dir" "$exit_code")
  status_tree "$dir" 100000 "$1"
  before=$(tree_facts "$dir")
  big_peak=$(status_peak_kib "$dir" "$exit_code")
  hyperfine --style basic --warmup 1 --runs "$(( runs * 2 ))" --export-csv "$csv" \
    -n status "$(status_run "$dir" "$exit_code")" -n awk "$(awk_opener "$dir")" >/dev/null
  t_status=$(median_of "$csv" status)
  t_awk=$(median_of "$csv" awk)
  found=$(grep -c ": $3: " "$dir/out" || true)
  printf '  %s: %.3f s (awk opening each launcher %.3f s, %s x), %d findings of %s; peak memory %d KiB at 1,000 entries, %d KiB at 100,000\n' \
    "$2" "$t_status" "$t_awk" "$(ratio "$t_status" "$t_awk")" "$found" "$3" "$small_peak" "$big_peak"
  if [ "${5:-yes}" = yes ]; then
    printf '    %-34s %.3f s   target < 0.4 s: %s\n' "time" "$t_status" \
      "$(awk -v t="$t_status" 'BEGIN { print (t < 0.4 ? "met" : "MISSED") }')"
    printf '    %-34s %s KiB   target < 32768 KiB: %s\n' "peak memory" "$big_peak" \
      "$( [ "$big_peak" -lt 32768 ] && echo met || echo MISSED)"
  fi
  if [ "$found" -ne "$4" ] || [ "$(grep -c ': ' "$dir/out")" -ne "$4" ] ||
     [ "$(tree_facts "$dir")" != "$before" ]; then
    echo "  wrong result: not the $4 findings planted, or the tree changed" >&2
    status=1
  fi
  rm -rf "$dir"
}
# A single line of QUOX_BENCH_LINE_MB (256) MiB, with no line end: a sparse
# file, which costs the game no disk, at each file the commands read.
# status, install and uninstall look at a line's beginning and copy lines
# part by part, so each costs a few blocks of memory and prints none of it.
# Beside each, the least that streams the same file: cat to /dev/null for
# the reads, cp for a copy.
line_mb=${QUOX_BENCH_LINE_MB:-256}
long_line_tree() {  # DIR FILE INSTALLED(yes|no): the tree, with FILE one line of line_mb MiB
  local dir=$1 path entry='' call=''
  rm -rf "$dir"
  mkdir -p "$dir/C/LORD" "$dir/C/DOORS/QUOX"
  printf 'MZ' > "$dir/C/LORD/LORD.EXE"
  printf 'MZ' > "$dir/C/DOORS/QUOX/ZEMBREL.EXE"
  if [ "$3" = yes ]; then
    entry='C:\\LORD\\QUOX.BAT *\r\n`2Come play the `0Zembrel.\r\n'
    call='call quox.bat /M\r\n'
  fi
  printf "C:\\\\LORD\\\\IGM.BAT *\\r\\n\`2An IGM.\\r\\n$entry" > "$dir/C/LORD/3RDPARTY.DAT"
  printf "@ECHO OFF\\r\\n$call" > "$dir/C/LORD/MAINT.BAT"
  printf 'News\r\n' > "$dir/C/LORD/LOGNOW.TXT"
  printf 'Bar\r\n' > "$dir/C/LORD/Bar.txt"
  printf '@ECHO OFF\r\n' > "$dir/C/LORD/QUOX.BAT"
  printf 'C:\\LORD\\\r\n' > "$dir/C/DOORS/QUOX/QUOXCFG.CFG"
  path=$dir/C/LORD/$2
  [ "$2" = QUOXCFG.CFG ] && path=$dir/C/DOORS/QUOX/$2
  rm -f "$path"
  truncate -s "${line_mb}M" "$path"
}
long_line_at() {  # FILE COMMAND...: prints "peak_kib exit_code output_bytes"
  local dir=$work/line file=$1 peak installed=yes
  shift
  [ "$1" = install ] && installed=no
  long_line_tree "$dir" "$file" "$installed"
  # time says first, on a line of its own, how a command that failed ended.
  peak=$(cd "$dir/C/DOORS/QUOX" && QUOXCFG_DRIVE_C="$dir/C" /usr/bin/time -f '%M %x' \
    -o "$work/line.time" "$program" --module-dir . "$@" > "$work/line.out" 2>&1;
    tail -1 "$work/line.time")
  echo "$peak $(wc -c < "$work/line.out")"
  rm -rf "$dir"
}
echo "== A single line of ${line_mb} MiB (a sparse file) in status, install and uninstall"
program=$(realpath "$build/quoxcfg")
base_file=$work/line.base
truncate -s "${line_mb}M" "$base_file"
cat_peak=$(/usr/bin/time -f '%M' cat "$base_file" 2>&1 >/dev/null | tail -1)
cp_peak=$(/usr/bin/time -f '%M' cp "$base_file" "$work/line.copy" 2>&1 | tail -1)
rm -f "$base_file" "$work/line.copy"
printf '  the least that streams the file: cat to /dev/null %d KiB, cp %d KiB\n' "$cat_peak" "$cp_peak"
line_worst_kib=0
line_worst_out=0
for file in 3RDPARTY.DAT MAINT.BAT QUOXCFG.CFG Bar.txt LOGNOW.TXT; do
  for command in status install uninstall; do
    args=("$command")
    [ "$command" = install ] && args+=(--announce)
    read -r peak code out <<< "$(long_line_at "$file" "${args[@]}")"
    printf '  %-12s %-9s peak %6d KiB, output %5d bytes, exit code %d\n' "$file" "$command" \
      "$peak" "$out" "$code"
    [ "$peak" -gt "$line_worst_kib" ] && line_worst_kib=$peak
    [ "$out" -gt "$line_worst_out" ] && line_worst_out=$out
  done
done
printf '    %-34s %s KiB (%s x cp)   target <= 65536 KiB: %s\n' "worst peak memory" "$line_worst_kib" \
  "$(ratio "$line_worst_kib" "$cp_peak")" "$( [ "$line_worst_kib" -le 65536 ] && echo met || echo MISSED)"
printf '    %-34s %s bytes   target <= 1048576: %s\n' "most output" "$line_worst_out" \
  "$( [ "$line_worst_out" -le 1048576 ] && echo met || echo MISSED)"

echo "== status --all on a module list of 100,000 entries"
status_all_at same "one launcher in 99,999 entries" listed-twice 99998
status_all_at there "99,999 launchers there, each followed" none 0
status_all_at missing "99,999 launchers not there" launcher-not-found 99999
status_all_at own "99,999 launchers, each in a directory of its own not there" launcher-not-found 99999
status_all_at own-there "99,999 launchers there, each in a directory of its own" none 0 no

# A line of 256 MiB in 3RDPARTY.DAT, MAINT.BAT and a launcher in turn (a
# sparse file: it costs the game's user no disk): the check keeps the
# beginning of a line only, and says what it found in a few lines.
echo "== status --all on a line of 256 MiB"
for file in 3RDPARTY.DAT MAINT.BAT IGM.BAT; do
  dir=$work/status
  status_tree "$dir" 3 same
  truncate -s 256M "$dir/C/LORD/$file"
  peak=$(status_peak_kib "$dir" 19)
  bytes=$(wc -c < "$dir/out")
  printf '  in %-13s peak memory %6d KiB (target < 65536: %s), output %d bytes (target < 1048576: %s)\n' \
    "$file" "$peak" "$( [ "$peak" -lt 65536 ] && echo met || echo MISSED)" "$bytes" \
    "$( [ "$bytes" -lt 1048576 ] && echo met || echo MISSED)"
  rm -rf "$dir"
done

# The dry run's diff of a news file whose one line is 256 MiB long (a
# sparse file: it costs the disk nothing), which the announcement appends
# to: the diff shows that line removed and added again with its line end.
# On a terminal (script(1) gives it one) each line is cut after 64 KiB; into
# a pipe the diff is whole, for patch. Peak memory of the whole dry run
# (GNU time) and the bytes it writes, beside diff -a -u of the same two
# texts (-a: a line of NULs makes diff call the file binary otherwise).
dry_run_tree() {  # DIR
  local dir=$1
  mkdir -p "$dir/C/LORD" "$dir/C/DOORS/QUOX" "$dir/tmp"
  printf 'MZ' > "$dir/C/LORD/LORD.EXE"
  printf 'MZ' > "$dir/C/DOORS/QUOX/ZEMBREL.EXE"
  printf '; LORD in-game modules\r\nC:\\LORD\\IGM.BAT *\r\nAn IGM.\r\n' > "$dir/C/LORD/3RDPARTY.DAT"
  printf '@ECHO OFF\r\n' > "$dir/C/LORD/MAINT.BAT"
  printf 'News of the day\r\n' > "$dir/C/LORD/LOGNOW.TXT"
  truncate -s $(( (256 << 20) + 17 )) "$dir/C/LORD/LOGNOW.TXT"
  printf 'end of the line' >> "$dir/C/LORD/LOGNOW.TXT"
}
dry_run_command() {  # DIR
  printf "cd '%s/C/DOORS/QUOX' && QUOXCFG_DRIVE_C='%s/C' TMPDIR='%s/tmp' '%s' -q --module-dir . install --announce --dry-run 2>/dev/null" \
    "$1" "$1" "$1" "$(realpath "$build/quoxcfg")"
}
dry_run_long_line() {
  local dir=$work/dryrun term_bytes pipe_bytes term_kib pipe_kib diff_kib diff_bytes t0 t1 t2
  dry_run_tree "$dir"
  t0=$(date +%s.%N)
  term_bytes=$(script -qec "/usr/bin/time -o '$work/dry.term' -f %M bash -c \"$(dry_run_command "$dir")\"" /dev/null | wc -c)
  t1=$(date +%s.%N)
  pipe_bytes=$(/usr/bin/time -o "$work/dry.pipe" -f %M bash -c "$(dry_run_command "$dir")" | wc -c)
  t2=$(date +%s.%N)
  term_kib=$(tail -1 "$work/dry.term")
  pipe_kib=$(tail -1 "$work/dry.pipe")
  # The same two texts for diff: the news file after the real run.
  cp --sparse=always "$dir/C/LORD/LOGNOW.TXT" "$work/before.txt"
  bash -c "$(dry_run_command "$dir" | sed 's/ --dry-run//')" >/dev/null
  diff_bytes=$( { /usr/bin/time -o "$work/diff.mem" -f %M diff -a -u "$work/before.txt" "$dir/C/LORD/LOGNOW.TXT" || true; } | wc -c)
  diff_kib=$(tail -1 "$work/diff.mem")
  printf '  on a terminal: %d KiB peak, %d bytes written (%.2f s); into a pipe: %d KiB peak, %d bytes (%.2f s); diff -a -u: %d KiB peak, %d bytes\n' \
    "$term_kib" "$term_bytes" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" \
    "$pipe_kib" "$pipe_bytes" "$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a }')" "$diff_kib" "$diff_bytes"
  for form in "terminal:$term_kib" "pipe:$pipe_kib"; do
    printf '    %-34s %s KiB   target <= 65536 KiB: %s\n' "peak memory, ${form%%:*}" "${form#*:}" \
      "$( [ "${form#*:}" -le 65536 ] && echo met || echo MISSED)"
  done
  printf '    %-34s %s bytes   target <= 1048576: %s\n' "written to the terminal" "$term_bytes" \
    "$( [ "$term_bytes" -le 1048576 ] && echo met || echo MISSED)"
  if [ "$pipe_bytes" -lt $(( 512 << 20 )) ] || [ -n "$(ls -A "$dir/tmp")" ]; then
    echo "  wrong result: the diff into a pipe is not whole, or the scratch directory stayed" >&2
    status=1
  fi
  rm -rf "$dir" "$work/before.txt"
}
echo "== the dry run's diff of a 256 MiB line"
dry_run_long_line

exit $status
