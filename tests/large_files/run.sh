#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Files at the sizes where a 32-bit build without 64-bit file offsets fails:
# a listing past 4 GiB (sparse, so it takes no room) and a binary file past
# 2 GiB (which takes that much room until the case ends). Exits 77, skipped,
# with the reason when this machine cannot hold them.
#
# Usage: run.sh sparse_listing|large_binary PATH_TO_VORDAX32 [EMULATOR [ARGUMENT...]]
set -u
source "$(dirname "$0")/../skip.sh"
case_name=$1
# The tool from the root, run_tool, a scratch folder to work in, and fail.
source "$(dirname "$0")/../cli/common.sh" "${@:2}"

# The banner, without its last newline (which command substitution drops).
banner() { printf '\nVordax Conversion Utility (32 bit).  Version 1.0.\nConverts an ASCII hex listing into a binary file.'; }
bytes_at() { od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

check_run() {
  local status=$1 expected_stdout=$2
  [ "$status" = 0 ] || fail "exit status $status, expected 0"
  if ! cmp -s stdout.txt <(printf '%s' "$expected_stdout"); then
    fail "standard output differs (expected, then actual):"
    diff <(printf '%s' "$expected_stdout" | od -c) <(od -c stdout.txt)
  fi
  [ -s stderr.txt ] && fail "standard error not empty: $(head -c 500 stderr.txt)"
}

case $case_name in
  sparse_listing)
    # Lines that straddle the 2 GiB and the 4 GiB offsets, each behind a hole
    # that reads as one line of NULs, which is ignored.
    printf '0 01 02\n' >input.hex
    # dd's seek makes the hole, where truncate(1) is not everywhere.
    dd if=/dev/null of=input.hex bs=1 seek=$((2 ** 31 - 2)) 2>/dev/null || skip "cannot make a file of 2 GiB here"
    printf '\n2 03\n' >>input.hex
    dd if=/dev/null of=input.hex bs=1 seek=$((2 ** 32 - 3)) 2>/dev/null || skip "cannot make a file of 4 GiB here"
    printf '\n3 04\n8 05\n' >>input.hex
    [ "$(du -k input.hex | cut -f1)" -lt 1024 ] || skip "this file system does not keep files sparse"
    "${run_tool[@]}" input.hex out.bin >stdout.txt 2>stderr.txt </dev/null
    check_run $? "$(banner)

Warning: Address mismatch on line #6
Conversion Complete.  Number of bytes converted: 5
"
    [ "$(bytes_at out.bin 0 100)" = "01 02 03 04 05" ] || fail "out.bin holds $(bytes_at out.bin 0 100)"
    ;;
  large_binary)
    # One line of 2 GiB and 1 MiB values, streamed from a pipe, then a line
    # whose address checks the count past 2 GiB.
    free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
    [ "$free_kib" -ge $((3 * 1024 * 1024)) ] || skip "needs 3 GiB free in ${TMPDIR:-/tmp}, has ${free_kib} KiB"
    values=' A5'
    for _ in $(seq 20); do values=$values$values; done # 1 MiB of values
    printf '%s' "$values" >values.txt
    copies=()
    for _ in $(seq 2049); do copies+=(values.txt); done
    { printf 0 && cat "${copies[@]}" && printf '\n80100000 5A 3C\n'; } |
      "${run_tool[@]}" /dev/stdin out.bin >stdout.txt 2>stderr.txt
    check_run $? "$(banner)

Conversion Complete.  Number of bytes converted: 2148532226
"
    size=$(wc -c <out.bin | tr -d " ")
    [ "$size" = 2148532226 ] || fail "out.bin holds $size bytes, expected 2148532226"
    [ "$(bytes_at out.bin $((2 ** 31 - 2)) 4)" = "a5 a5 a5 a5" ] || fail "wrong bytes at 2 GiB"
    [ "$(bytes_at out.bin $((size - 4)) 4)" = "a5 a5 5a 3c" ] || fail "wrong bytes at the end"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

finish "$case_name"
