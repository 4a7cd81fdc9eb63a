#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures vordax32's CPU time on every listing shape against that of `wc -l`
# on the same file in the same round: the SIMD build, a portable one, and the
# same two built from earlier releases, side by side; counts the instructions
# a byte that each takes on a few hundred random family listings, and times
# the worst of them; times it against other tools that turn hex text into
# bytes; and measures its memory. This script builds and makes the inputs;
# bench/measure.py runs, checks and reports.
#
# Usage: bench/run.sh [MIB] [ROUNDS]     (defaults: 32 MiB payload, 5 rounds)
#   VORDAX32=path             the binary to measure (default: build/release/vordax32)
#   VORDAX32_PORTABLE=path    the portable build beside it (default: built here
#                             into build/bench/portable); "none" to leave it out
#   VORDAX32_TIER_OFF=path    another build shown beside it, "this build, tier off"
#                             (the lead's build with the template tier switched off)
#   VORDAX32_REFERENCES=list  release tags to build (git archive TAG) and measure
#                             beside it, SIMD and portable (default: v1.1.1 v1.2.0
#                             v1.3.0); "none"
#   VORDAX32_SHAPES=list      the shapes to measure (default: all, as bench/shapes.sh
#                             lists them)
#   VORDAX32_FILE_SHAPES=list the shapes measured again with the binary file written
#                             to a real file beside the listing, next to the floors
#                             (default: usual values_8 values_32 crlf mixed_blanks)
#   VORDAX32_RESULTS=dir      where the results go (default: build/bench/results;
#                             bench/results to update the ones the README shows)
#   VORDAX32_CPU=n            the processor to run everything on (default: the last
#                             one this process may run on)
#   VORDAX32_CALLGRIND=1      also count instructions a byte of each shape with
#                             callgrind, on a 1 MiB payload
#   VORDAX32_FAMILIES=n       random family listings (bench/families.py) whose
#                             instructions a byte callgrind counts, on a 256 KiB
#                             payload, by every build (default 300; 0: none)
#   VORDAX32_SEED=n           the families' seed (default 20261226, printed)
#   VORDAX32_FAMILY_WORST=n   how many of the worst families for this build (by
#                             instructions, against the fewest of the releases')
#                             are timed beside wc -l (default 20)
#   VORDAX32_FAMILY_MIB=n     their payload when timed (default 32)
#   VORDAX32_JOBS=n           callgrind runs and family draws at once (default:
#                             the number of processors)
#
# Needs (Debian): xxd, bsdextrautils (hexdump), binutils (objcopy), python3,
# util-linux (taskset), g++, valgrind for the instruction counts (without it
# they are left out), and linux-perf for perf stat; without perf, CPU time
# is the user and system time that the kernel accounts to the process.
# Inputs are made once and kept in build/bench/inputs/. This is a
# measurement, not a test: it never fails on a time, only when a listing
# converts wrongly.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/shapes.sh

mib=${1:-32}
rounds=${2:-5}
tool=${VORDAX32:-build/release/vordax32}
portable=${VORDAX32_PORTABLE:-build/bench/portable/vordax32}
references=${VORDAX32_REFERENCES:-v1.1.1 v1.2.0 v1.3.0}
families=${VORDAX32_FAMILIES:-300}
seed=${VORDAX32_SEED:-20261226}
jobs=${VORDAX32_JOBS:-$(nproc)}
results=${VORDAX32_RESULTS:-build/bench/results}
file_shapes=${VORDAX32_FILE_SHAPES:-usual values_8 values_32 crlf mixed_blanks}
inputs=build/bench/inputs
[ -x "$tool" ] || { echo "no executable at $tool: build it first (see README)" >&2; exit 1; }
for needed in xxd hexdump objcopy basenc od taskset python3; do
  command -v "$needed" >/dev/null ||
    { echo "missing $needed: apt-get install xxd bsdextrautils binutils coreutils util-linux python3" >&2; exit 1; }
done

# The floors under every conversion: reading the listing, and writing a file.
mkdir -p build/bench
"${CXX:-c++}" -O2 -std=c++17 -o build/bench/floors bench/floors.cpp

# The builds, as options for measure.py, the one measured first. This build is
# named by its version and commit, as the releases are by their tags.
version=$(sed -n 's/^project(vordax32 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
this="this build ($version+$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
[ -z "$(git status --porcelain --untracked-files=no 2>/dev/null)" ] || this+=", with changes"
this+=")"
builds=(--build "$this=$tool")
if [ "$portable" != none ]; then
  if [ -z "${VORDAX32_PORTABLE:-}" ]; then
    cmake -S . -B build/bench/portable -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORDAX32_SIMD=OFF >/dev/null
    cmake --build build/bench/portable --target vordax32 >/dev/null
  fi
  builds+=(--portable "$this=$portable")
fi
[ -z "${VORDAX32_TIER_OFF:-}" ] || builds+=(--build "this build, tier off=$VORDAX32_TIER_OFF")
# Each release, from its own tree (git archive TAG), SIMD and portable; built
# again when the tag names another commit than the one built.
if [ "$references" != none ]; then
  for tag in $references; do
    commit=$(git rev-parse -q --verify "refs/tags/$tag^{commit}") ||
      { echo "no release tag $tag here (git tag lists them; git fetch --tags brings them)" >&2; exit 1; }
    tree=build/bench/reference-$tag
    if [ ! -x "$tree/simd/vordax32" ] || [ ! -x "$tree/portable/vordax32" ] ||
      [ "$(cat "$tree/commit" 2>/dev/null)" != "$commit" ]; then
      rm -rf "$tree" && mkdir -p "$tree/source"
      git archive "$commit" | tar -x -C "$tree/source"
      cmake -S "$tree/source" -B "$tree/simd" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
      cmake -S "$tree/source" -B "$tree/portable" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVORDAX32_SIMD=OFF >/dev/null
      cmake --build "$tree/simd" --target vordax32 >/dev/null
      cmake --build "$tree/portable" --target vordax32 >/dev/null
      echo "$commit" >"$tree/commit"
    fi
    builds+=(--build "$tag=$tree/simd/vordax32" --portable "$tag=$tree/portable/vordax32")
  done
fi

# make_inputs MIB: the payload, the usual listing, every shape, and the other
# tools' formats, each once.
make_inputs() {
  local size=$1 base="$inputs/$1"
  mkdir -p "$base"
  [ -f "$base/payload" ] || head -c $((size * 1024 * 1024)) /dev/urandom >"$base/payload"
  make_shapes "$base/payload" "$base"
  [ -f "$base/payload.xxd" ] || xxd "$base/payload" >"$base/payload.xxd"
  [ -f "$base/payload.ihex" ] || objcopy -I binary -O ihex "$base/payload" "$base/payload.ihex"
  [ -f "$base/payload.hex" ] || xxd -p -u "$base/payload" >"$base/payload.hex"
}

make_inputs "$mib"
shapes_table "$inputs/$mib" ${VORDAX32_SHAPES:-} >"$inputs/$mib/shapes.tsv"
options=(--payload "$inputs/$mib/payload" --shapes "$inputs/$mib/shapes.tsv" --rounds "$rounds" --jobs "$jobs"
  --results "$results" --mib "$mib" --file-shapes "$file_shapes" --floors build/bench/floors)
[ -n "${VORDAX32_CPU:-}" ] && options+=(--cpu "$VORDAX32_CPU")
if [ "${VORDAX32_CALLGRIND:-0}" = 1 ]; then
  make_inputs 1
  shapes_table "$inputs/1" ${VORDAX32_SHAPES:-} >"$inputs/1/shapes.tsv"
  options+=(--callgrind-shapes "$inputs/1/shapes.tsv")
fi
# The families, drawn anew each run (a listing is made again from its seed and
# index alone), jobs draws at once, in the table in the order of their index.
if [ "$families" -gt 0 ]; then
  drawn=build/bench/families
  rm -rf "$drawn" && mkdir -p "$drawn/256k"
  echo "families: $families listings of seed $seed (VORDAX32_SEED, VORDAX32_FAMILIES)"
  share=$(((families + jobs - 1) / jobs)) pids=()
  for ((first = 0; first < families; first += share)); do
    count=$((first + share > families ? families - first : share))
    python3 bench/families.py --seed "$seed" --first "$first" --count "$count" --payload-kib 256 \
      --out "$drawn/256k" >"$drawn/256k/part-$first.tsv" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  for ((first = 0; first < families; first += share)); do cat "$drawn/256k/part-$first.tsv"; done \
    >"$drawn/256k/shapes.tsv"
  options+=(--families "$drawn/256k/shapes.tsv" --family-seed "$seed"
    --family-mib "${VORDAX32_FAMILY_MIB:-32}" --family-worst "${VORDAX32_FAMILY_WORST:-20}"
    --family-folder "$drawn/timed")
fi
exec python3 bench/measure.py "${options[@]}" "${builds[@]}"
