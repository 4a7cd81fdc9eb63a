#!/usr/bin/env bash
# Converts one bundled example and compares what the tool prints with the
# expected output kept beside it (EXAMPLE.stdout for EXAMPLE.hex).
# Usage: check_example.sh PATH_TO_VORDAX32 EXAMPLE.hex
set -u
tool=$(realpath "$1")
example=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
"$tool" "$example" out.bin >stdout.txt 2>stderr.txt
status=$?
expected="${example%.hex}.stdout"
if [ "$status" -ne 0 ] || [ -s stderr.txt ] || ! cmp -s stdout.txt "$expected"; then
  echo "FAIL: $(basename "$example"): status $status; output (expected, then actual):"
  diff <(od -c "$expected") <(od -c stdout.txt)
  cat stderr.txt
  exit 1
fi
echo "ok: $(basename "$example")"
