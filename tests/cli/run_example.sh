#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a bundled example against the built tool, in a scratch folder: it is
# converted into out.bin and must print exactly what EXAMPLE.stdout beside it
# holds, with status 0 and nothing on standard error.
#
# Usage: run_example.sh PATH_TO_VORDAX32 EXAMPLE.hex [EMULATOR [ARGUMENT...]]
set -u
example=$(cd "$(dirname "$2")" && pwd -P)/$(basename "$2")
source "$(dirname "$0")/common.sh" "$1" "${@:3}"

"${run_tool[@]}" "$example" out.bin >stdout.txt 2>stderr.txt </dev/null
expect_status $? 0
expect_output "standard output" "${example%.hex}.stdout" stdout.txt
expect_output "standard error" /dev/null stderr.txt
finish "$(basename "$example")"
