#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times vordax32 on every listing shape against `wc -l` on the same file, for
# the SIMD build and the portable one, against other tools that turn hex text
# into bytes, and measures its memory.
#
# Usage: bench/run.sh [MIB] [ROUNDS]     (defaults: 16 MiB payload, 7 rounds)
#   VORDAX32=path           the binary to measure (default: build/release/vordax32)
#   VORDAX32_PORTABLE=path  the portable build to measure beside it (default: built
#                           here into build/bench-portable); "none" to leave it out
#   VORDAX32_RESULTS=dir    where the results go (default: build/bench-results;
#                           bench/results to update the ones the README shows)
#   VORDAX32_CALLGRIND=1    also count instructions per byte of each shape with
#                           callgrind, on a 1 MiB payload (slow)
#
# Needs xxd, objcopy (binutils), basenc (coreutils), GNU time, and gnuplot for
# the charts (skipped without it):
#   apt-get install xxd binutils time gnuplot-nox
# Inputs are made once and kept in bench/cache/. Results go to
# build/bench-results/ unless VORDAX32_RESULTS says otherwise: shapes.tsv,
# tools.tsv, shapes.svg and tools.svg. Every listing is converted
# once and checked byte for byte against its payload before it is timed.
# This is a measurement, not a test: it never fails on a time.
set -euo pipefail
cd "$(dirname "$0")/.."

mib=${1:-16}
rounds=${2:-7}
tool=${VORDAX32:-build/release/vordax32}
portable=${VORDAX32_PORTABLE:-build/bench-portable/vordax32}
cache=bench/cache
results=${VORDAX32_RESULTS:-build/bench-results}
mkdir -p "$cache" "$results"
[ -x "$tool" ] || { echo "no executable at $tool: build it first (see README)" >&2; exit 1; }
for needed in xxd objcopy basenc od /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "missing $needed: apt-get install xxd binutils time" >&2; exit 1; }
done
if [ "$portable" != none ] && [ -z "${VORDAX32_PORTABLE:-}" ]; then
  cmake -S . -B build/bench-portable -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDAX32_SIMD=OFF >/dev/null
  cmake --build build/bench-portable --target vordax32 >/dev/null
fi

# Every shape of listing, made from the same payload: each function reads the
# usual listing (16 values a line after an 8-digit address) on standard input,
# or the payload named by $1, and writes the shape.
shapes=(usual values_32 values_8 one_line crlf bare_cr tabs two_spaces mixed_blanks
  short_addresses trailing_blank od_upper bad_field_every_line mismatch_every_line)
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

seconds_of() {  # runs a command, prints its wall time in seconds
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 </dev/null
  local stop=$EPOCHREALTIME
  awk -v a="$stop" -v b="$start" 'BEGIN { print a - b }'
}
median() { sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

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

# Each shape, each round: wc -l, then each build, on the same file; the ratio
# of each round is taken, and the median of those is shown.
declare -A ratios wc_times times
for ((round = 1; round <= rounds; round++)); do
  for name in "${shapes[@]}"; do
    wc_time=$(seconds_of wc -l "$base.$name")
    wc_times[$name]+="$wc_time "
    for i in "${!binaries[@]}"; do
      t=$(seconds_of "${binaries[i]}" "$base.$name" /dev/null)
      times[$name.$i]+="$t "
      ratios[$name.$i]+="$(awk -v a="$t" -v b="$wc_time" 'BEGIN { print a / b }') "
    done
  done
done

rss_of() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null </dev/null | tail -n 1; }
{
  printf 'shape\ttext_bytes\twc_l_s\tvordax32_s\tratio\tportable_s\tportable_ratio\tpeak_rss_kib\n'
  for name in "${shapes[@]}"; do
    row="$name\t$(stat -c %s "$base.$name")\t$(median <<<"$(tr ' ' '\n' <<<"${wc_times[$name]}" | grep .)")"
    for i in 0 1; do
      if [ "$i" -lt "${#binaries[@]}" ]; then
        row+="\t$(tr ' ' '\n' <<<"${times[$name.$i]}" | grep . | median)"
        row+="\t$(tr ' ' '\n' <<<"${ratios[$name.$i]}" | grep . | median)"
      else
        row+="\t-\t-"
      fi
    done
    row+="\t$(rss_of "$tool" "$base.$name" /dev/null)"
    printf '%b\n' "$row"
  done
} >"$results/shapes.tsv"

echo
echo "vordax32 time over wc -l time on the same file, median of $rounds rounds ($mib MiB payload):"
awk -F'\t' 'NR == 1 { printf "%-22s %8s %10s %10s\n", "shape", "SIMD", "portable", "peak KiB"; next }
  { printf "%-22s %8.2f %10s %10d\n", $1, $5, ($7 == "-" ? "-" : sprintf("%.2f", $7)), $8 }' \
  "$results/shapes.tsv"

# The other tools, on the same payload in their own formats, interleaved.
names=(vordax32 "xxd -r" "objcopy ihex" "basenc -d" "wc -l")
run_one() {
  case $1 in
    0) seconds_of "$tool" "$base.usual" /dev/null ;;
    1) seconds_of sh -c 'xxd -r "$1" >/dev/null' - "$base.xxd" ;;
    2) seconds_of objcopy -I ihex -O binary "$base.ihex" /dev/null ;;
    3) seconds_of basenc --base16 -d "$base.plain" ;;
    4) seconds_of wc -l "$base.usual" ;;
  esac
}
declare -a tool_times
for ((round = 1; round <= rounds; round++)); do
  for i in "${!names[@]}"; do tool_times[i]+="$(run_one "$i") "; done
done
{
  printf 'tool\tmedian_s\n'
  for i in "${!names[@]}"; do
    printf '%s\t%s\n' "${names[i]}" "$(tr ' ' '\n' <<<"${tool_times[i]}" | grep . | median)"
  done
} >"$results/tools.tsv"
echo
echo "each tool on the same payload (median seconds):"
awk -F'\t' '{ printf "%-14s %s\n", $1, $2 }' "$results/tools.tsv"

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
    printf 'shape\tinstructions_per_byte\n'
    for name in "${shapes[@]}"; do
      refs=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" "$cache/1.$name" /dev/null 2>&1 >/dev/null |
        awk '/refs:/ { gsub(",", "", $NF); print $NF }')
      printf '%s\t%.2f\n' "$name" "$(awk -v r="$refs" -v b="$(stat -c %s "$cache/1.$name")" 'BEGIN { print r / b }')"
    done
  } | tee "$results/instructions.tsv" | awk -F'\t' '{ printf "%-22s %s\n", $1, $2 }'
fi

# The charts, for the README.
if command -v gnuplot >/dev/null; then
  gnuplot <<EOF
set terminal svg size 900,420 font "sans,12" background "white" noenhanced
set datafile separator "\t"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set grid ytics
set key top left
set xtics rotate by -35 scale 0
set output "$results/shapes.svg"
set title "vordax32 time over wc -l time, by listing shape ($mib MiB payload, lower is better)"
set ylabel "times wc -l"
plot "$results/shapes.tsv" using 5:xtic(1) title "SIMD build", '' using (strcol(7) eq "-" ? 0 : \$7) title "portable build"
set output "$results/tools.svg"
set title "Seconds to turn a $mib MiB payload's hex text back into bytes (lower is better)"
set ylabel "seconds"
set logscale y
set xtics rotate by 0
plot "$results/tools.tsv" using 2:xtic(1) title "median of $rounds rounds"
EOF
  echo "charts: $results/shapes.svg, $results/tools.svg"
fi
echo "($(nproc) cores, $(date -u +%Y-%m-%d))"
