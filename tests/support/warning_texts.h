// SPDX-License-Identifier: MIT
// The two warnings as the tool prints them, for tests and fuzz checks to
// expect or to parse.
#ifndef VORDAX32_TESTS_SUPPORT_WARNING_TEXTS_H_
#define VORDAX32_TESTS_SUPPORT_WARNING_TEXTS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vordax32::testing {

inline constexpr std::string_view mismatch_text = "\nWarning: Address mismatch on line #";
inline constexpr std::string_view bad_data_text = "\nWarning: Bad hex data in line #";

inline std::string mismatch(std::uint64_t line) {
  return std::string(mismatch_text) + std::to_string(line);
}

inline std::string bad(std::uint64_t line) {
  return std::string(bad_data_text) + std::to_string(line);
}

}  // namespace vordax32::testing

#endif  // VORDAX32_TESTS_SUPPORT_WARNING_TEXTS_H_
