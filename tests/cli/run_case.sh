#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one command-line case against the built tool, in a scratch folder.
#
# Usage: run_case.sh PATH_TO_VORDAX32 CASE_FOLDER [EMULATOR [ARGUMENT...]]
#        run_case.sh PATH_TO_VORDAX32 EXAMPLE.hex [EMULATOR [ARGUMENT...]]
#
# With an emulator (a cross build's, such as qemu-aarch64 -L /usr/aarch64-linux-gnu),
# the tool runs as EMULATOR ARGUMENT... PATH_TO_VORDAX32, in cases' run scripts too.
#
# A bundled example is converted into out.bin and must print exactly what
# EXAMPLE.stdout beside it holds, with status 0. A case folder holds:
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
# A setup or run script that exits with status 77 skips the case; what it wrote
# to standard error says why. The runner then exits with 77 too.
#
# A Windows build (PATH_TO_VORDAX32 ends in .exe) writes its messages with
# CR LF line ends: the expected standard output and error are compared with
# each newline made CR LF. Case scripts see VORDAX32_PLATFORM=windows there.
set -u
tool=$(realpath "$1")
case_dir=$(realpath "$2")
scratch=$(mktemp -d)
if [ -f "$case_dir" ]; then
  example=$case_dir
  case_dir=$(dirname "$example")
  expected_stdout="${example%.hex}.stdout"
  expected_status=0
else
  example=""
  expected_stdout="$case_dir/expected_stdout"
  expected_status=$(cat "$case_dir/expected_status")
fi
run_tool=("${@:3}" "$tool")
scratch_root=$scratch
trap 'rm -rf "$scratch_root"' EXIT
export VORDAX32="$tool"
export VORDAX32_PLATFORM=posix
[[ $tool == *.exe ]] && VORDAX32_PLATFORM=windows
if [ $# -gt 2 ]; then
  # Cases' run scripts call "$VORDAX32": a wrapper beside the scratch folder
  # runs the tool through the emulator for them.
  mkdir "$scratch/bin" "$scratch/case" || exit 2
  printf '#!/usr/bin/env bash\nexec%s "$@"\n' "$(printf ' %q' "${run_tool[@]}")" >"$scratch/bin/vordax32"
  chmod +x "$scratch/bin/vordax32"
  VORDAX32="$scratch/bin/vordax32"
  scratch="$scratch/case"
fi
cd "$scratch" || exit 2

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if [ -z "$example" ] && [ "$VORDAX32_PLATFORM" = windows ] && [ -f "$case_dir/windows_skip" ]; then
  echo "SKIP: $(cat "$case_dir/windows_skip")"
  exit 77
fi
if [ -z "$example" ]; then
  [ -f "$case_dir/input.hex" ] && cp "$case_dir/input.hex" input.hex
  if [ -f "$case_dir/setup" ]; then
    bash "$case_dir/setup" 2>setup_stderr.txt
    setup_status=$?
    if [ "$setup_status" = 77 ]; then
      echo "SKIP: $(cat setup_stderr.txt)"
      exit 77
    elif [ "$setup_status" != 0 ]; then
      echo "FAIL: setup did not succeed: $(cat setup_stderr.txt)"
      exit 1
    fi
  fi
fi

if [ -n "$example" ]; then
  "${run_tool[@]}" "$example" out.bin >stdout.txt 2>stderr.txt </dev/null
elif [ -f "$case_dir/run" ]; then
  bash "$case_dir/run" >stdout.txt 2>stderr.txt </dev/null
else
  args=()
  [ -s "$case_dir/args" ] && mapfile -t args <"$case_dir/args"
  "${run_tool[@]}" "${args[@]}" >stdout.txt 2>stderr.txt </dev/null
fi
status=$?
if [ -z "$example" ] && [ -f "$case_dir/run" ] && [ "$status" = 77 ]; then
  echo "SKIP: $(cat stderr.txt)"
  exit 77
fi

[ "$status" = "$expected_status" ] || fail "exit status $status, expected $expected_status"

expected_stderr=/dev/null
[ -z "$example" ] && [ -f "$case_dir/expected_stderr" ] && expected_stderr="$case_dir/expected_stderr"
if [ "$VORDAX32_PLATFORM" = windows ]; then
  sed -z 's/\n/\r\n/g' "$expected_stdout" >"$scratch_root/expected_stdout.crlf"
  sed -z 's/\n/\r\n/g' "$expected_stderr" >"$scratch_root/expected_stderr.crlf"
  expected_stdout=$scratch_root/expected_stdout.crlf
  expected_stderr=$scratch_root/expected_stderr.crlf
fi
if ! cmp -s stdout.txt "$expected_stdout"; then
  fail "standard output differs (expected, then actual):"
  diff <(od -c "$expected_stdout") <(od -c stdout.txt)
fi
if ! cmp -s stderr.txt "$expected_stderr"; then
  fail "standard error differs (expected, then actual):"
  diff <(od -c "$expected_stderr") <(od -c stderr.txt)
fi

if [ -z "$example" ] && [ -f "$case_dir/expected.bin" ]; then
  if [ ! -f out.bin ]; then
    fail "out.bin was not written"
  elif ! cmp out.bin "$case_dir/expected.bin"; then
    fail "out.bin differs (expected, then actual):"
    diff <(od -An -tx1 "$case_dir/expected.bin") <(od -An -tx1 out.bin)
  fi
fi

if [ -z "$example" ] && [ -f "$case_dir/check" ] && ! bash "$case_dir/check"; then
  fail "check did not succeed"
fi

[ "$failures" -eq 0 ] && echo "ok: $(basename "${example:-$case_dir}")"
[ "$failures" -eq 0 ]
