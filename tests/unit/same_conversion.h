// SPDX-License-Identifier: MIT
// Two conversions of one listing compared in everything a user sees of one:
// the bytes, the warnings, the lines counted and how the conversion ended.
// The reference is the character reader alone, which every path must agree
// with.
#ifndef VORDAX32_TESTS_UNIT_SAME_CONVERSION_H_
#define VORDAX32_TESTS_UNIT_SAME_CONVERSION_H_

#include <gtest/gtest.h>

#include <string_view>

#include "test_files.h"

namespace vordax32::testing {

// An output buffer smaller than a block's bytes keeps the block converter
// out: the character reader alone converts.
inline constexpr buffer_sizes character_reader_only{64, 16};

inline conversion_result by_the_character_reader(std::string_view listing) {
  return convert_text(listing, character_reader_only, conversion_path::portable);
}

// Whether `got` is `expected`; when it is not, what differs.
inline ::testing::AssertionResult same_conversion(const conversion_result& got,
                                                  const conversion_result& expected) {
  if (got.outcome != expected.outcome) {
    return ::testing::AssertionFailure() << "the conversion ended otherwise";
  }
  if (got.bytes != expected.bytes) {
    return ::testing::AssertionFailure() << "the bytes differ:\n  got      " << as_hex(got.bytes)
                                         << "\n  expected " << as_hex(expected.bytes);
  }
  if (got.warnings != expected.warnings) {
    return ::testing::AssertionFailure() << "the warnings differ:\n  got      " << got.warnings
                                         << "\n  expected " << expected.warnings;
  }
  if (got.state.line_number != expected.state.line_number) {
    return ::testing::AssertionFailure() << "line " << got.state.line_number << " where "
                                         << expected.state.line_number << " was expected";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vordax32::testing

#endif  // VORDAX32_TESTS_UNIT_SAME_CONVERSION_H_
