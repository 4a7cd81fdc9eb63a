#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures vordax32's CPU time on every listing shape against that of `wc -l`
# on the same file in the same round, for the SIMD build and the portable one;
# times it against other tools that turn hex text into bytes; and measures
# its memory.
#
# Usage: bench/run.sh [MIB] [ROUNDS]     (defaults: 16 MiB payload, 9 rounds)
#   VORDAX32=path           the binary to measure (default: build/release/vordax32)
#   VORDAX32_PORTABLE=path  the portable build to measure beside it (default: built
#                           here into build/bench-portable); "none" to leave it out
#   VORDAX32_RESULTS=dir    where the results go (default: build/bench-results;
#                           bench/results to update the ones the README shows)
#   VORDAX32_CPU=n          the processor to run everything on (default: the last)
#   VORDAX32_CALLGRIND=1    also count instructions per byte of each shape with
#                           callgrind, on a 1 MiB payload (slow)
#
# CPU time is what perf stat counts as task-clock (Debian's linux-perf), or,
# without perf, the user and system time that bash's `time` reports; every
# run is pinned to one processor with taskset. A ratio is taken in each round
# and the median of the rounds is shown: CPU time on a shared machine moves
# with the load on the caches, and wc -l beside it moves alike.
#
# Needs xxd, objcopy (binutils), basenc (coreutils), GNU time, and gnuplot for
# the charts (skipped without it):
#   apt-get install xxd binutils time gnuplot-nox linux-perf
# Inputs are made once and kept in bench/cache/. The results: shapes.tsv,
# tools.tsv, shapes.svg and tools.svg. Every listing is converted once and
# checked byte for byte against its payload before it is timed. This is a
# measurement, not a test: it never fails on a time.
set -euo pipefail
cd "$(dirname "$0")/.."

mib=${1:-16}
rounds=${2:-9}
tool=${VORDAX32:-build/release/vordax32}
portable=${VORDAX32_PORTABLE:-build/bench-portable/vordax32}
cache=bench/cache
results=${VORDAX32_RESULTS:-build/bench-results}
cpu=${VORDAX32_CPU:-$(($(nproc) - 1))}
mkdir -p "$cache" "$results"
[ -x "$tool" ] || { echo "no executable at $tool: build it first (see README)" >&2; exit 1; }
for needed in xxd objcopy basenc od taskset /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "missing $needed: apt-get install xxd binutils time" >&2; exit 1; }
done
if [ "$portable" != none ] && [ -z "${VORDAX32_PORTABLE:-}" ]; then
  cmake -S . -B build/bench-portable -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDAX32_SIMD=OFF >/dev/null
  cmake --build build/bench-portable --target vordax32 >/dev/null
fi

# Every shape of listing, made from the same payload: each function reads the
# usual listing (16 values a line after an 8-digit address) on standard input,
# or the payload named by $1, and writes the shape. The labels are the README's.
shapes=(usual values_32 values_8 one_line crlf bare_cr tabs two_spaces mixed_blanks
  short_addresses trailing_blank od_upper bad_field_every_line mismatch_every_line)
declare -A labels=(
  [usual]="16 values a line, LF" [values_32]="32 values a line" [values_8]="8 values a line"
  [one_line]="one line holding every value" [crlf]="CR LF line ends" [bare_cr]="bare CR line ends"
  [tabs]="tab between fields" [two_spaces]="two spaces between fields" [mixed_blanks]="mixed blanks"
  [short_addresses]="addresses without leading zeros" [trailing_blank]="a blank before each line end"
  [od_upper]="od -A x -t x1 -v, upper-cased" [bad_field_every_line]="a bad field on every line"
  [mismatch_every_line]="an address mismatch on every line")
shape_usual() { cat; }
shape_values_32() { xxd -u -c32 -g1 "$1" | cut -c1-8,10-105 | tr a-f A-F; }
shape_values_8() { xxd -u -c8 -g1 "$1" | cut -c1-8,10-33 | tr a-f A-F; }
shape_one_line() { printf 0; xxd -p -u -c 240 "$1" | sed 's/../ &/g' | tr -d '\n'; echo; }
shape_crlf() { sed 's/$/\r/'; }
shape_bare_cr() { tr '\n' '\r'; }
shape_tabs() { tr ' ' '\t'; }
shape_two_spaces() { sed 's/ /  /g'; }
shape_mixed_blanks() {  # space, tab, two spaces, space-tab-space in turn
  awk 'BEGIN { s[0] = " "; s[1] = "\t"; s[2] = "  "; s[3] = " \t " }
       { line = $1; for (i = 2; i <= NF; i++) line = line s[i % 4] $i; print line }'
}
shape_short_addresses() { sed -E 's/^0+([0-9A-F])/\1/'; }
shape_trailing_blank() { sed 's/$/ /'; }
shape_od_upper() { od -A x -t x1 -v "$1" | tr a-f A-F; }
shape_bad_field_every_line() { sed -E 's/^([0-9A-F]+ [0-9A-F]{2}) /\1 XY /'; }
shape_mismatch_every_line() { sed -E 's/^[0-9A-F]{8}/00000000/'; }

make_inputs() {  # payload size in MiB
  local size=$1 base="$cache/$1"
  [ -f "$base.payload" ] || head -c $((size * 1024 * 1024)) /dev/urandom >"$base.payload"
  # xxd leaves addresses in lowercase: columns 1-8 are the address, 11-57 the values.
  [ -f "$base.usual" ] ||
    xxd -u -c16 -g1 "$base.payload" | cut -c1-8,10-57 | tr a-f A-F >"$base.usual"
  local name
  for name in "${shapes[@]}"; do
    [ -f "$base.$name" ] && continue
    "shape_$name" "$base.payload" <"$base.usual" >"$base.$name.tmp"
    mv "$base.$name.tmp" "$base.$name"
  done
  [ -f "$base.xxd" ] || xxd "$base.payload" >"$base.xxd"
  [ -f "$base.ihex" ] || objcopy -I binary -O ihex "$base.payload" "$base.ihex"
  [ -f "$base.plain" ] || xxd -p -u "$base.payload" >"$base.plain"
}

# The CPU time of a command, in milliseconds, pinned to one processor.
if perf stat -x, -e task-clock true >/dev/null 2>&1; then
  clock=perf
  cpu_ms() {
    perf stat -x, -e task-clock -- taskset -c "$cpu" "$@" 2>&1 >/dev/null </dev/null |
      awk -F, '$3 == "task-clock" { print $1 }'
  }
else
  clock="bash's time (user + system)"
  cpu_ms() {
    local TIMEFORMAT='%3U %3S' times
    times=$( { time taskset -c "$cpu" "$@" >/dev/null 2>&1 </dev/null; } 2>&1)
    awk '{ print 1000 * ($1 + $2) }' <<<"$times"
  }
fi
median() { sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }
median_of() { tr ' ' '\n' <<<"$1" | grep . | median; }

make_inputs "$mib"
base="$cache/$mib"
binaries=("$tool")
[ "$portable" != none ] && binaries+=("$portable")
echo "checking that every shape converts back to the $mib MiB payload"
for name in "${shapes[@]}"; do
  for binary in "${binaries[@]}"; do
    "$binary" "$base.$name" "$cache/check.out" >/dev/null
    cmp "$cache/check.out" "$base.payload" || { echo "$binary: $name converts wrongly" >&2; exit 1; }
  done
done
rm -f "$cache/check.out"

# Each shape, each round: wc -l, then each build, on the same file.
declare -A ratios wc_times times
for ((round = 1; round <= rounds; round++)); do
  for name in "${shapes[@]}"; do
    wc_time=$(cpu_ms wc -l "$base.$name")
    wc_times[$name]+="$wc_time "
    for i in "${!binaries[@]}"; do
      t=$(cpu_ms "${binaries[i]}" "$base.$name" /dev/null)
      times[$name.$i]+="$t "
      ratios[$name.$i]+="$(awk -v a="$t" -v b="$wc_time" 'BEGIN { print a / b }') "
    done
  done
done

rss_of() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null </dev/null | tail -n 1; }
{
  printf 'shape\tlabel\ttext_bytes\twc_l_ms\tvordax32_ms\tratio\tportable_ms\tportable_ratio\tpeak_rss_kib\n'
  for name in "${shapes[@]}"; do
    row="$name\t${labels[$name]}\t$(stat -c %s "$base.$name")\t$(median_of "${wc_times[$name]}")"
    for i in 0 1; do
      if [ "$i" -lt "${#binaries[@]}" ]; then
        row+="\t$(median_of "${times[$name.$i]}")\t$(median_of "${ratios[$name.$i]}")"
      else
        row+="\t-\t-"
      fi
    done
    row+="\t$(rss_of "$tool" "$base.$name" /dev/null)"
    printf '%b\n' "$row"
  done
} >"$results/shapes.tsv"

processor=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || uname -m)
day=$(date -u +%Y-%m-%d)
echo
echo "vordax32 CPU time over wc -l's on the same file, median of $rounds rounds ($mib MiB payload,"
echo "$processor, $day, CPU time by $clock):"
awk -F'\t' 'NR == 1 { printf "%-34s %8s %10s %10s\n", "shape", "SIMD", "portable", "peak KiB"; next }
  { printf "%-34s %8.2f %10s %10d\n", $2, $6, ($8 == "-" ? "-" : sprintf("%.2f", $8)), $9 }' \
  "$results/shapes.tsv"

# The other tools, each on the same payload in its own format, interleaved.
names=("vordax32 (this listing)" "xxd -r (its own dump)" "objcopy (Intel HEX)"
  "basenc -d (plain hex)" "wc -l (this listing)")
run_one() {
  case $1 in
    0) cpu_ms "$tool" "$base.usual" /dev/null ;;
    1) cpu_ms sh -c 'xxd -r "$1" >/dev/null' - "$base.xxd" ;;
    2) cpu_ms objcopy -I ihex -O binary "$base.ihex" /dev/null ;;
    3) cpu_ms basenc --base16 -d "$base.plain" ;;
    4) cpu_ms wc -l "$base.usual" ;;
  esac
}
declare -a tool_times
for ((round = 1; round <= rounds; round++)); do
  for i in "${!names[@]}"; do tool_times[i]+="$(run_one "$i") "; done
done
{
  printf 'tool\tmedian_ms\n'
  for i in "${!names[@]}"; do printf '%s\t%s\n' "${names[i]}" "$(median_of "${tool_times[i]}")"; done
} >"$results/tools.tsv"
echo
echo "each tool on the same $mib MiB payload, each in its own format (median CPU ms):"
awk -F'\t' 'NR > 1 { printf "%-26s %s\n", $1, $2 }' "$results/tools.tsv"

# Memory through a pipe: one line of 256 MiB, and one field of 256 MiB.
# (`yes` ends by SIGPIPE, which is no failure here.)
rss_line=$({ yes ' 5A' | tr -d '\n' | head -c $((256 * 1024 * 1024)) || true; } |
  { /usr/bin/time -f %M "$tool" /dev/stdin /dev/null 2>&1 >/dev/null | tail -n 1; })
rss_field=$({ printf '0 '; head -c $((256 * 1024 * 1024)) /dev/zero | tr '\0' '7'; printf ' 01\n'; } |
  { /usr/bin/time -f %M "$tool" /dev/stdin /dev/null 2>&1 >/dev/null | tail -n 1; })
echo
echo "peak resident memory through a pipe: $rss_line KiB on a 256 MiB single line, $rss_field KiB on a single field of 256 MiB"

if [ "${VORDAX32_CALLGRIND:-0}" = 1 ] && command -v valgrind >/dev/null; then
  make_inputs 1
  echo
  echo "instructions per byte of listing (callgrind, 1 MiB payload):"
  {
    printf 'shape\tinstructions_per_byte\tportable\n'
    for name in "${shapes[@]}"; do
      row="$name"
      for binary in "${binaries[@]}"; do
        refs=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$binary" "$cache/1.$name" /dev/null 2>&1 >/dev/null |
          awk '/refs:/ { gsub(",", "", $NF); print $NF }')
        row+="\t$(awk -v r="$refs" -v b="$(stat -c %s "$cache/1.$name")" 'BEGIN { printf "%.2f", r / b }')"
      done
      printf '%b\n' "$row"
    done
  } | tee "$results/instructions.tsv" | awk -F'\t' '{ printf "%-22s %8s %8s\n", $1, $2, $3 }'
fi

# The charts, for the README: linear axes from zero, every bar labelled with
# its value, the processor and the date in the title.
if command -v gnuplot >/dev/null; then
  gnuplot <<EOF
set terminal svg size 1000,560 font "sans,12" background "white" noenhanced
set datafile separator "\t"
set datafile columnheaders
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set grid ytics
set key top left
set yrange [0:*]
set offsets 0, 0, graph 0.08, 0
set bmargin 12
set lmargin 26
set xtics rotate by 35 right scale 0 nomirror
set xrange [-0.6:${#shapes[@]} - 0.4]
set output "$results/shapes.svg"
set title "vordax32 CPU time over wc -l's on the same file, by listing shape (lower is better)\n$mib MiB payload, median of $rounds rounds, $processor, $day"
set ylabel "times wc -l"
plot "$results/shapes.tsv" using 6:xtic(2) title "SIMD build (AVX2)", \
     '' using (strcol(8) eq "-" ? 0 : \$8) title "portable build", \
     '' using (\$0 - 0.18):6:(sprintf("%.2f", \$6)) with labels offset 0,0.6 font ",9" notitle, \
     '' using (\$0 + 0.18):(strcol(8) eq "-" ? 0 : \$8):(strcol(8) eq "-" ? "" : sprintf("%.2f", \$8)) with labels offset 0,0.6 font ",9" notitle
set output "$results/tools.svg"
set bmargin 9
set lmargin 12
set xrange [-0.6:${#names[@]} - 0.4]
set title "CPU milliseconds to turn a $mib MiB payload back into bytes, each tool from its own format (lower is better)\n$processor, $day"
set ylabel "CPU milliseconds"
set xtics rotate by 20 right
set key off
plot "$results/tools.tsv" using 2:xtic(1) title "median of $rounds rounds", \
     '' using 0:2:(sprintf("%.0f", \$2)) with labels offset 0,0.6 notitle
EOF
  echo "charts: $results/shapes.svg, $results/tools.svg"
fi
echo "($processor, processor $cpu of $(nproc), $day)"
