# SPDX-License-Identifier: MIT
# skip REASON...: ends a test as skipped (status 77), saying why, and records
# the reason where ctest's run lists the skipped tests at its end
# (VORDAX32_SKIPPED_FOLDER and VORDAX32_TEST_NAME, which tests/CMakeLists.txt
# gives each test). Sourced by the test runners; run as `bash skip.sh
# REASON...`, it is a test that cannot run here.
skip() {
  echo "SKIP: $*"
  if [ -n "${VORDAX32_SKIPPED_FOLDER:-}" ] && [ -d "$VORDAX32_SKIPPED_FOLDER" ]; then
    printf '%s\n' "$*" >"$VORDAX32_SKIPPED_FOLDER/${VORDAX32_TEST_NAME:-unnamed}"
  fi
  exit 77
}
if [ "${BASH_SOURCE[0]}" = "$0" ]; then skip "$@"; fi
