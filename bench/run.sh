#!/usr/bin/env bash
# Times vordax32 against other tools that turn hex text into bytes, on the same
# random payload, and measures its memory and its scaling.
#
# Usage: bench/run.sh [MIB] [ROUNDS]     (defaults: 64 MiB, 7 rounds)
#   VORDAX32=path  the binary to measure (default: build/release/vordax32)
#
# Needs xxd, objcopy (binutils), basenc (coreutils) and GNU time:
#   apt-get install xxd binutils time
# Inputs are made once and kept in bench/cache/. Every output goes to /dev/null.
# This is a measurement, not a test: it never fails on a time.
set -euo pipefail
cd "$(dirname "$0")/.."

mib=${1:-64}
rounds=${2:-7}
tool=${VORDAX32:-build/release/vordax32}
cache=bench/cache
mkdir -p "$cache"
[ -x "$tool" ] || { echo "no executable at $tool: build it first (see README)" >&2; exit 1; }
for needed in xxd objcopy basenc /usr/bin/time; do
  command -v "$needed" >/dev/null || { echo "missing $needed: apt-get install xxd binutils time" >&2; exit 1; }
done

# The payload and its listing in each tool's own format, made once.
make_inputs() {
  local size=$1 base="$cache/$1"
  [ -f "$base.payload" ] || head -c $((size * 1024 * 1024)) /dev/urandom >"$base.payload"
  # 16 values a line after an 8-digit address, as in the README.
  # xxd leaves addresses in lowercase: columns 1-8 are the address, 11-57 the values.
  [ -f "$base.vordax" ] ||
    xxd -u -c16 -g1 "$base.payload" | cut -c1-8,10-57 | tr a-f A-F >"$base.vordax"
  [ -f "$base.xxd" ] || xxd "$base.payload" >"$base.xxd"
  [ -f "$base.ihex" ] || objcopy -I binary -O ihex "$base.payload" "$base.ihex"
  [ -f "$base.plain" ] || xxd -p -u "$base.payload" >"$base.plain"
  # Every line after the first carries a wrong address, so each gives a warning.
  [ -f "$base.mismatch" ] || sed -E 's/^[0-9A-F]{8}/00000000/' "$base.vordax" >"$base.mismatch"
}

seconds_of() {  # runs a command, prints its wall time in seconds
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 </dev/null
  local stop=$EPOCHREALTIME
  awk -v a="$stop" -v b="$start" 'BEGIN { print a - b }'
}

# Medians, minima and maxima of a list of times, one a line: "median min max".
summary() { sort -g | awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.4f %.4f %.4f\n", m, t[1], t[NR] }'; }

make_inputs "$mib"
base="$cache/$mib"
echo "checking that vordax32 reproduces the $mib MiB payload"
"$tool" "$base.vordax" "$cache/check.out" >/dev/null
cmp "$cache/check.out" "$base.payload"
rm -f "$cache/check.out"

names=(vordax32 "xxd -r" "objcopy ihex" "basenc -d" "wc -l" "vordax32 warnings")
run_one() {
  case $1 in
    0) seconds_of "$tool" "$base.vordax" /dev/null ;;
    1) seconds_of sh -c 'xxd -r "$1" >/dev/null' - "$base.xxd" ;;
    2) seconds_of objcopy -I ihex -O binary "$base.ihex" /dev/null ;;
    3) seconds_of basenc --base16 -d "$base.plain" ;;
    4) seconds_of wc -l "$base.vordax" ;;
    5) seconds_of "$tool" "$base.mismatch" /dev/null ;;
  esac
}

declare -a times
for ((round = 1; round <= rounds; round++)); do
  for i in "${!names[@]}"; do times[i]+="$(run_one "$i") "; done
done

declare -a medians
printf '\n%-18s %9s %9s %9s %14s\n' tool "median s" "min s" "max s" "vordax32/tool"
for i in "${!names[@]}"; do
  read -r median min max < <(tr ' ' '\n' <<<"${times[i]}" | grep . | summary)
  medians[i]=$median
done
for i in "${!names[@]}"; do
  read -r median min max < <(tr ' ' '\n' <<<"${times[i]}" | grep . | summary)
  printf '%-18s %9.4f %9.4f %9.4f %14.3f\n' "${names[i]}" "$median" "$min" "$max" \
    "$(awk -v a="${medians[0]}" -v b="$median" 'BEGIN { print a / b }')"
done

text_bytes=$(stat -c %s "$base.vordax")
awk -v bytes="$text_bytes" -v t="${medians[0]}" -v w="${medians[5]}" 'BEGIN {
  printf "\nvordax32 throughput: %.0f MB/s of hex text (%d bytes); with a warning on every line: %.0f MB/s\n",
         bytes / t / 1e6, bytes, bytes / w / 1e6 }'

# Memory: the listing file, then through a pipe one line of 256 MiB and one field of 256 MiB.
rss_file=$(/usr/bin/time -f %M "$tool" "$base.vordax" /dev/null 2>&1 >/dev/null | tail -n 1)
# (`yes` ends by SIGPIPE, which is no failure here.)
rss_line=$({ yes ' 5A' | tr -d '\n' | head -c $((256 * 1024 * 1024)) || true; } |
  { /usr/bin/time -f %M "$tool" /dev/stdin /dev/null 2>&1 >/dev/null | tail -n 1; })
rss_field=$({ printf '0 '; head -c $((256 * 1024 * 1024)) /dev/zero | tr '\0' '7'; printf ' 01\n'; } |
  { /usr/bin/time -f %M "$tool" /dev/stdin /dev/null 2>&1 >/dev/null | tail -n 1; })
echo "peak resident memory: $rss_file KiB on the $mib MiB listing, $rss_line KiB on a 256 MiB single line," \
  "$rss_field KiB on a single field of 256 MiB"

# Scaling: the same tool on twice the payload, interleaved with the first size.
double=$((2 * mib))
make_inputs "$double"
single_times="" double_times=""
for ((round = 1; round <= rounds; round++)); do
  single_times+="$(seconds_of "$tool" "$base.vordax" /dev/null) "
  double_times+="$(seconds_of "$tool" "$cache/$double.vordax" /dev/null) "
done
single=$(tr ' ' '\n' <<<"$single_times" | grep . | summary | cut -d' ' -f1)
twice=$(tr ' ' '\n' <<<"$double_times" | grep . | summary | cut -d' ' -f1)
echo "scaling: $double MiB takes $(awk -v a="$twice" -v b="$single" 'BEGIN { printf "%.2f", a / b }') times as long as $mib MiB ($twice s / $single s)"

echo
echo "targets:"
awk -v v="${medians[0]}" -v x="${medians[1]}" -v wc="${medians[4]}" -v w="${medians[5]}" \
  -v rf="$rss_file" -v rl="$rss_line" -v s="$single" -v d="$twice" 'BEGIN {
  verdict = "held"
  printf "  at most 1/20 of xxd -r:           %.3f  %s\n", v / x, (v / x <= 0.05 ? "held" : "missed")
  printf "  at most 3 times wc -l:            %.2f   %s\n", v / wc, (v / wc <= 3 ? "held" : "missed")
  printf "  peak memory at most 6 MiB:        %d / %d KiB  %s\n", rf, rl, (rf <= 6144 && rl <= 6144 ? "held" : "missed")
  diff = (rf > rl ? rf - rl : rl - rf) / (rf < rl ? rf : rl)
  printf "  the two within 10 %%:              %.1f %%  %s\n", 100 * diff, (diff <= 0.10 ? "held" : "missed")
  printf "  2N at most 2.1 times N:           %.2f   %s\n", d / s, (d / s <= 2.1 ? "held" : "missed")
  printf "  warnings at least half as fast:   %.2f   %s\n", v / w, (v / w >= 0.5 ? "held" : "missed")
}'
echo "($(nproc) cores, $(date -u +%Y-%m-%d))"
