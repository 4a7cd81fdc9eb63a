// SPDX-License-Identifier: MIT
// What every conversion must satisfy, checked independently of the converter.
#ifndef VORDAX32_FUZZ_FUZZ_CHECKS_H_
#define VORDAX32_FUZZ_FUZZ_CHECKS_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "test_files.h"
#include "warning_texts.h"

namespace vordax32::fuzzing {

[[noreturn]] inline void fail(const char* what) {
  static_cast<void>(std::fprintf(stderr, "invariant broken: %s\n", what));
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

// One conversion of a listing against another of the same listing, which
// differ only in `how` (the path, the buffer sizes): the same bytes, warnings
// and line count, or the fuzzer stops and says which differs, and how.
inline void check_same(const testing::conversion_result& result,
                       const testing::conversion_result& reference, const char* how) {
  const char* differ = result.bytes != reference.bytes         ? "bytes differ"
                       : result.warnings != reference.warnings ? "warnings differ"
                       : result.state.line_number != reference.state.line_number
                           ? "line count differs"
                           : nullptr;
  if (differ == nullptr) return;
  static_cast<void>(std::fprintf(stderr, "invariant broken: the %s with %s\n", differ, how));
  std::abort();
}

// The lines of a listing, counted from its raw bytes: a byte-order mark that
// opens the listing is no part of it; the data ends at 0x1A; a newline ends a
// line, and so does a run of carriage returns together with the newline right
// after it; a last line without a line end counts too.
inline std::uint64_t count_lines(std::string_view raw) {
  if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
  raw = raw.substr(0, raw.find('\x1A'));
  std::uint64_t lines = 0;
  bool open_line = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      while (i + 1 < raw.size() && raw[i + 1] == '\r') ++i;
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    }
    if (raw[i] == '\r' || raw[i] == '\n') {
      ++lines;
      open_line = false;
    } else {
      open_line = true;
    }
  }
  return lines + (open_line ? 1 : 0);
}

// The warnings must be nothing but the two warning texts, each naming an
// existing line, in the order of the lines.
inline void check_warnings(std::string_view warnings, std::uint64_t lines) {
  constexpr std::string_view mismatch = testing::mismatch_text;
  constexpr std::string_view bad_data = testing::bad_data_text;
  std::uint64_t previous = 1;
  while (!warnings.empty()) {
    if (warnings.substr(0, mismatch.size()) == mismatch) {
      warnings.remove_prefix(mismatch.size());
    } else if (warnings.substr(0, bad_data.size()) == bad_data) {
      warnings.remove_prefix(bad_data.size());
    } else {
      fail("a message that is no warning");
    }
    std::uint64_t line = 0;
    std::size_t digits = 0;
    while (digits < warnings.size() && warnings[digits] >= '0' && warnings[digits] <= '9') {
      line = line * 10 + static_cast<std::uint64_t>(warnings[digits] - '0');
      ++digits;
    }
    check(digits > 0 && (digits == 1 || warnings[0] != '0'), "a warning without a line number");
    check(line >= previous && line <= lines, "a warning naming a line that does not exist");
    previous = line;
    warnings.remove_prefix(digits);
  }
}

}  // namespace vordax32::fuzzing

#endif  // VORDAX32_FUZZ_FUZZ_CHECKS_H_
