# SPDX-License-Identifier: MIT
# What the command-line runners share: a scratch folder, the tool run through
# an emulator where there is one, and the comparisons. Sourced, with the
# runner's arguments: PATH_TO_VORDAX32 [EMULATOR [ARGUMENT...]].
#
# A Windows build (PATH_TO_VORDAX32 ends in .exe) writes its messages with
# CR LF line ends: expected standard output and error are compared with each
# newline made CR LF. Scripts see VORDAX32_PLATFORM=windows there.
# absolute_path PATH: PATH from the root, its links resolved in its folder.
# (macOS has realpath only from release 13.)
absolute_path() {
  if command -v realpath >/dev/null 2>&1; then
    realpath "$1"
  else
    (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd -P)" "$(basename "$1")")
  fi
}

tool=$(absolute_path "$1")
run_tool=("${@:2}" "$tool")
scratch=$(mktemp -d)
scratch_root=$scratch
trap 'rm -rf "$scratch_root"' EXIT
export VORDAX32="$tool"
export VORDAX32_PLATFORM=posix
[[ $tool == *.exe ]] && VORDAX32_PLATFORM=windows
# The emulator that runs the tool, as one string (empty without one), for the
# scripts of cases that an emulator cannot show.
export VORDAX32_EMULATOR="${*:2}"
# The tool's own file, for a script that starts it through another program.
export VORDAX32_EXECUTABLE="$tool"
# emulated COMMAND...: runs COMMAND through the emulator that runs the tool
# (as it is, without one), for a script that starts another program there,
# such as wine's own cmd.
eval "emulated() { $(printf '%q ' "${@:2}")\"\$@\"; }"
export -f emulated
if [ $# -gt 1 ]; then
  # Scripts call "$VORDAX32": a wrapper beside the scratch folder runs the
  # tool through the emulator for them, and leaves the standard descriptors
  # as the script left them. The shell that runs the wrapper opens it on the
  # lowest free descriptor, and bash reads it from there: a closed standard
  # error would reach the tool open, on the wrapper. So the wrapper is for
  # sh (Debian's dash moves it above 9), and closes descriptor 2 should it
  # still be the wrapper itself (where sh is bash).
  mkdir "$scratch/bin" "$scratch/case" || exit 2
  quoted=
  for word in "${run_tool[@]}"; do quoted+=" '${word//\'/\'\\\'\'}'"; done
  printf '#!/bin/sh\n[ /dev/fd/2 -ef "$0" ] && exec 2>&-\nexec%s "$@"\n' "$quoted" >"$scratch/bin/vordax32"
  chmod +x "$scratch/bin/vordax32"
  VORDAX32="$scratch/bin/vordax32"
  scratch="$scratch/case"
fi
cd "$scratch" || exit 2

# platform_line_ends: standard input to standard output, each newline made
# CR LF where the tool runs on Windows, whose messages end their lines so.
platform_line_ends() {
  if [ "$VORDAX32_PLATFORM" = windows ]; then sed -z 's/\n/\r\n/g'; else cat; fi
}
export -f platform_line_ends

# utf8_locale: the name of a UTF-8 locale that this system has: C.UTF-8
# where there is one (glibc, and wine's passing of names), else the first
# that `locale -a` lists (macOS has en_US.UTF-8 and no C.UTF-8).
utf8_locale() {
  local found
  found=$(locale -a 2>/dev/null | grep -iE '^C\.utf-?8$' | head -n 1)
  [ -n "$found" ] || found=$(locale -a 2>/dev/null | grep -iE '\.utf-?8$' | head -n 1)
  printf '%s\n' "${found:-C.UTF-8}"
}
export -f utf8_locale

# time_limit SECONDS COMMAND...: runs COMMAND, ended after SECONDS, with
# COMMAND's status (143 when it was ended). GNU timeout's job, in bash alone,
# for the systems without it; case scripts have it too.
time_limit() {
  local seconds=$1 status
  shift
  "$@" <&0 &
  local command=$!
  { sleep "$seconds" && kill -TERM "$command"; } >/dev/null 2>&1 </dev/null &
  local watchdog=$!
  wait "$command"
  status=$?
  kill "$watchdog" 2>/dev/null
  return "$status"
}
export -f time_limit

# needs_script: exits 77, the case skipped, where there is no util-linux
# script to run the tool on a pseudo-terminal (BSD's takes other options).
needs_script() {
  script --version 2>/dev/null | grep -q util-linux ||
    { echo "needs util-linux's script, which this system lacks" >&2; exit 77; }
  script -qec true /dev/null >/dev/null 2>&1 ||
    { echo "script cannot open a pseudo-terminal here" >&2; exit 77; }
}
export -f needs_script

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect_output WHAT EXPECTED_FILE ACTUAL_FILE
expect_output() {
  local expected=$scratch_root/expected.platform
  platform_line_ends <"$2" >"$expected"
  if ! cmp -s "$3" "$expected"; then
    fail "$1 differs (expected, then actual):"
    diff <(od -c "$expected") <(od -c "$3")
  fi
}

# expect_status STATUS EXPECTED
expect_status() {
  [ "$1" = "$2" ] || fail "exit status $1, expected $2"
}

# finish NAME: the runner's own status.
finish() {
  [ "$failures" -eq 0 ] && echo "ok: $1"
  [ "$failures" -eq 0 ]
}
