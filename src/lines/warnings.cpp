// SPDX-License-Identifier: MIT
#include "lines/warnings.h"

#include <array>
#include <bit>
#include <cstring>

namespace vordax32 {

namespace {

// "00" to "99", for writing numbers two decimal digits a step.
constexpr auto two_decimal_digits = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// 10 to the power of 0 to 19.
constexpr auto powers_of_ten = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// The number of decimal digits of `number`: from its bit width, times
// log10(2) as 1233 / 4096, one short at most, which the table settles.
constexpr std::size_t decimal_digits(std::uint64_t number) {
  const std::uint64_t at_least_one = number | 1;
  const auto guess = static_cast<std::size_t>(std::bit_width(at_least_one)) * 1233 >> 12;
  return guess + (at_least_one >= powers_of_ten[guess] ? 1 : 0);
}
constexpr bool counts_digits_at_every_power_of_ten() {
  for (std::size_t k = 1; k < powers_of_ten.size(); ++k) {
    if (decimal_digits(powers_of_ten[k] - 1) != k || decimal_digits(powers_of_ten[k]) != k + 1) {
      return false;
    }
  }
  return decimal_digits(0) == 1 && decimal_digits(~std::uint64_t{0}) == 20;
}
static_assert(counts_digits_at_every_power_of_ten());

// Adds `text` and the 64-bit line number in decimal, as "%s%" PRIu64 would,
// without printf's format parsing: straight into the buffer, the digits two
// at a time from the last.
template <std::size_t length>
void add_warning(warning_buffer& warnings, const char (&text)[length], std::uint64_t line_number) {
  constexpr std::size_t text_length = length - 1;
  const std::size_t size = text_length + decimal_digits(line_number);
  if (sizeof warnings.text - warnings.used < size) flush_warnings(warnings);
  char* const message = warnings.text + warnings.used;
  std::memcpy(message, text, text_length);
  char* digits = message + size;
  while (line_number >= 100) {
    digits -= 2;
    std::memcpy(digits, &two_decimal_digits[2 * (line_number % 100)], 2);
    line_number /= 100;
  }
  if (line_number >= 10) {
    std::memcpy(digits - 2, &two_decimal_digits[2 * line_number], 2);
  } else {
    digits[-1] = static_cast<char>('0' + line_number);
  }
  warnings.used += size;
}

}  // namespace

void flush_warnings(warning_buffer& warnings) {
  // As for every message, a failure to write it has nowhere to go.
  if (warnings.used != 0)
    static_cast<void>(std::fwrite(warnings.text, 1, warnings.used, warnings.stream));
  warnings.used = 0;
}

void report_line_warnings(warning_buffer& warnings, bool mismatch, std::uint64_t bad_fields,
                          std::uint64_t line_number) {
  if (mismatch) add_warning(warnings, "\nWarning: Address mismatch on line #", line_number);
  for (std::uint64_t i = 0; i < bad_fields; ++i) {
    add_warning(warnings, "\nWarning: Bad hex data in line #", line_number);
  }
}

}  // namespace vordax32
