#!/usr/bin/env bash
# The benchmarks, each beside the tool an operator would use instead, measured
# in the same run and reported as ratios. Never fails on a time: the exit code
# is non-zero only when a benchmark could not run or an output was wrong.
#
# Usage: bench/run.sh [BUILD_DIR]        (make bench uses build/)
#   QUOX_BENCH_MB=200     size of the large module list, in MB
#   QUOX_BENCH_RUNS=5     timed runs of each file command
#   QUOX_BENCH_STARTS=20  start-ups of each program for the median
set -euo pipefail

build=${1:-build}
drivers=$build/bench
big_mb=${QUOX_BENCH_MB:-200}
small_mb=$(( big_mb / 10 > 0 ? big_mb / 10 : 1 ))
runs=${QUOX_BENCH_RUNS:-5}
starts=${QUOX_BENCH_STARTS:-20}
status=0

for tool in "$drivers/make_lines" "$drivers/file_driver" "$drivers/pty_bench"; do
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
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "MISSED") }'; }

echo "== The uninstall filter (FilterEntryLines, drop following off) on a ${big_mb} MB module list"
src=$work/src.dat
"$drivers/make_lines" "$src" "$big_mb" | sed 's/^/  /'

# Same lines out as grep's, byte for byte (the regular expression and a fixed
# string: the generated file holds no near-miss, so both must agree).
cp "$src" "$work/3RDPARTY.DAT"
big_peak=$(peak_kib "$drivers/file_driver" filter "$work/3RDPARTY.DAT")
LC_ALL=C grep -v -i 'quox.bat' "$src" > "$work/grep.out" || true
LC_ALL=C grep -v -i -F 'quox.bat' "$src" > "$work/grepF.out" || true
if cmp -s "$work/3RDPARTY.DAT" "$work/grep.out" && cmp -s "$work/grep.out" "$work/grepF.out"; then
  echo "  output identical to grep -v -i quox.bat (and to grep -F): yes"
else
  echo "  output identical to grep -v -i quox.bat: NO"
  status=1
fi
rm -f "$work/grepF.out"

hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$work/filter.csv" \
  --prepare "cp '$src' '$work/3RDPARTY.DAT' && sync" -n filter "'$drivers/file_driver' filter '$work/3RDPARTY.DAT' 2>/dev/null" \
  --prepare "sync" -n grep "LC_ALL=C grep -v -i quox.bat '$src' > '$work/grep.out'" \
  --prepare "sync" -n cat "cat '$src' > '$work/cat.out'" \
  --prepare "sync" -n durable "cat '$src' > '$work/durable.out' && sync '$work/durable.out'" >/dev/null
t_filter=$(median_of "$work/filter.csv" filter)
t_grep=$(median_of "$work/filter.csv" grep)
t_cat=$(median_of "$work/filter.csv" cat)
t_durable=$(median_of "$work/filter.csv" durable)
r_grep=$(ratio "$t_filter" "$t_grep")
r_cat=$(ratio "$t_filter" "$t_cat")
printf '  median of %s runs: filter %.3f s, grep -v -i %.3f s, cat > copy %.3f s\n' "$runs" "$t_filter" "$t_grep" "$t_cat"
printf '  filter / grep   %s   target <= 0.5: %s\n' "$r_grep" "$(verdict "$r_grep" 0.5)"
printf '  filter / cat    %s   target <= 2.5: %s\n' "$r_cat" "$(verdict "$r_cat" 2.5)"
# The filter flushes its copy to disk before the rename, which grep and cat
# do not: a copy that is flushed too shows what that alone costs here.
printf '  filter / (cat + sync FILE) %s   (the flush the filter must make; no target)\n' "$(ratio "$t_filter" "$t_durable")"
rm -f "$work/grep.out" "$work/cat.out" "$work/durable.out" "$work/3RDPARTY.DAT"

"$drivers/make_lines" "$work/small.dat" "$small_mb" 3 >/dev/null
small_peak=$(peak_kib "$drivers/file_driver" filter "$work/small.dat")
printf '  peak memory: %d KiB at %d MB, %d KiB at %d MB   target < 16384 each: %s\n' \
  "$small_peak" "$small_mb" "$big_peak" "$big_mb" \
  "$( [ "$small_peak" -lt 16384 ] && [ "$big_peak" -lt 16384 ] && echo met || echo MISSED)"
rm -f "$work/small.dat"

echo "== The announcement on large files: LOGNOW.TXT appended, Bar.txt rotated"
news_item=$(printf '%s\r\n' "  \`0The NEW Dragon's Zembrel is now open!" \
  "  \`0Come visit and purchase your ticket today in \`0Other Places" \
  "                                \`2-\`0=\`2-\`0=\`2-\`0=\`2-" | od -An -tx1 | tr -d ' \n')
announce_run() {  # DIR SIZE_MB: prints "seconds peak_kib"
  local dir=$1 before after peak news_tail bar_lines
  mkdir -p "$dir"
  cp "$src" "$dir/LOGNOW.TXT"
  head -c "$(( $2 * 1000 * 1000 ))" "$src" > "$dir/Bar.txt"
  sync  # the copies' own writeback is not the announcement's
  before=$(date +%s%N)
  peak=$(peak_kib "$drivers/file_driver" announce "$dir")
  after=$(date +%s%N)
  news_tail=$(tail -c +"$(( $(stat -c %s "$src") + 1 ))" "$dir/LOGNOW.TXT" | od -An -tx1 | tr -d ' \n')
  bar_lines=$(wc -l < "$dir/Bar.txt")
  if [ "$news_tail" != "$news_item" ] || [ "$bar_lines" -ne 18 ] ||
     ! cmp -s <(head -c "$(stat -c %s "$src")" "$dir/LOGNOW.TXT") "$src"; then
    echo "  wrong result: LOGNOW.TXT not the old text and the news item, or Bar.txt not 18 lines" >&2
    touch "$work/wrong"  # this runs in a subshell: the flag tells the main one
  fi
  awk -v ns=$(( after - before )) -v kib="$peak" 'BEGIN { printf "%.3f %d", ns / 1e9, kib }'
  rm -rf "$dir"
}
read -r t_small p_small <<< "$(announce_run "$work/lord-small" "$small_mb")"
read -r t_big p_big <<< "$(announce_run "$work/lord-big" "$big_mb")"
printf '  news file of %d MB, bar file of %d MB: %.3f s, peak %d KiB\n' "$big_mb" "$small_mb" "$t_small" "$p_small"
printf '  news file of %d MB, bar file of %d MB: %.3f s, peak %d KiB\n' "$big_mb" "$big_mb" "$t_big" "$p_big"
[ -e "$work/wrong" ] && status=1
printf '  peak memory < 16384 KiB at both sizes: %s\n' "$( [ "$p_small" -lt 16384 ] && [ "$p_big" -lt 16384 ] && echo met || echo MISSED)"
rm -f "$src"

"$drivers/pty_bench" all --runs "$starts" || status=1
exit $status
