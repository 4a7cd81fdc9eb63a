// SPDX-License-Identifier: MIT
// Pieces of listings, for the tests that build them.
#ifndef VORDAX32_TESTS_UNIT_LISTING_TEXT_H_
#define VORDAX32_TESTS_UNIT_LISTING_TEXT_H_

#include <cstddef>
#include <string>

namespace vordax32::testing {

// `value` as `digits` uppercase hex digits, its lowest ones.
inline std::string hex(unsigned value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) {
    text[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 15];
  }
  return text;
}

// `piece`, `times` times.
inline std::string repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace vordax32::testing

#endif  // VORDAX32_TESTS_UNIT_LISTING_TEXT_H_
