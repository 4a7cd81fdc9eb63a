#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one command-line case against the built tool, in a scratch folder.
#
# Usage: run_case.sh PATH_TO_VORDAX32 CASE_FOLDER [EMULATOR [ARGUMENT...]]
#
# With an emulator (a cross build's, such as qemu-aarch64 -L /usr/aarch64-linux-gnu),
# the tool runs as EMULATOR ARGUMENT... PATH_TO_VORDAX32, in cases' run scripts too.
#
# A case folder holds:
#   args             the arguments, one a line (none when empty)
#   run              instead of args: a bash script that runs "$VORDAX32" itself
#   input.hex        optional: copied into the scratch folder
#   setup            optional: a bash script run in the scratch folder first
#   expected_stdout  the exact standard output
#   expected_stderr  optional: the exact standard error (empty when absent)
#   expected_status  the exit status
#   expected.bin     optional: the exact bytes that out.bin must hold
#   check            optional: a bash script run in the scratch folder last; must succeed
#   windows_skip     optional: why the case cannot run on Windows, where it is skipped
#   any other file   for the case's own scripts to read from the case folder, such as
#                    expected_both (what a file that took both standard streams holds)
# The scripts may use what common.sh exports: platform_line_ends, utf8_locale,
# time_limit, needs_script, emulated, VORDAX32_EMULATOR and VORDAX32_EXECUTABLE.
# A setup or run script that exits with status 77 skips the case; what it wrote
# to standard error says why. The runner then exits with 77 too.
set -u
case_dir=$(cd "$2" && pwd -P)
source "$(dirname "$0")/../skip.sh"
source "$(dirname "$0")/common.sh" "$1" "${@:3}"

if [ "$VORDAX32_PLATFORM" = windows ] && [ -f "$case_dir/windows_skip" ]; then
  skip "$(cat "$case_dir/windows_skip")"
fi
[ -f "$case_dir/input.hex" ] && cp "$case_dir/input.hex" input.hex
if [ -f "$case_dir/setup" ]; then
  bash "$case_dir/setup" 2>setup_stderr.txt
  setup_status=$?
  [ "$setup_status" = 77 ] && skip "$(cat setup_stderr.txt)"
  [ "$setup_status" = 0 ] || { echo "FAIL: setup did not succeed: $(cat setup_stderr.txt)"; exit 1; }
fi

if [ -f "$case_dir/run" ]; then
  bash "$case_dir/run" >stdout.txt 2>stderr.txt </dev/null
  status=$?
  [ "$status" = 77 ] && skip "$(cat stderr.txt)"
else
  # One argument a line; a file that ends without a newline keeps its last.
  args=()
  while IFS= read -r argument || [ -n "$argument" ]; do args+=("$argument"); done <"$case_dir/args"
  "${run_tool[@]}" ${args[@]+"${args[@]}"} >stdout.txt 2>stderr.txt </dev/null
  status=$?
fi

expect_status "$status" "$(cat "$case_dir/expected_status")"
expect_output "standard output" "$case_dir/expected_stdout" stdout.txt
expected_stderr=/dev/null
[ -f "$case_dir/expected_stderr" ] && expected_stderr="$case_dir/expected_stderr"
expect_output "standard error" "$expected_stderr" stderr.txt

if [ -f "$case_dir/expected.bin" ]; then
  if [ ! -f out.bin ]; then
    fail "out.bin was not written"
  elif ! cmp out.bin "$case_dir/expected.bin"; then
    fail "out.bin differs (expected, then actual):"
    diff <(od -An -tx1 "$case_dir/expected.bin") <(od -An -tx1 out.bin)
  fi
fi

if [ -f "$case_dir/check" ] && ! bash "$case_dir/check"; then
  fail "check did not succeed"
fi

finish "$(basename "$case_dir")"
