// SPDX-License-Identifier: MIT
// What each byte of a listing is. This table is the one definition of the
// character classes: the digit values below are read from it, and every block
// classifier (the portable one and the SIMD ones) is built from it or checked
// against it at compile time.
//
// Only the low 8 bits of a character count. Bytes 0x80 to 0xFF, lowercase
// letters, form feed, vertical tab and every other byte not listed are in no
// class: inside a field they make it a bad field.
#ifndef VORDAX32_LINES_CHARACTER_CLASSES_H_
#define VORDAX32_LINES_CHARACTER_CLASSES_H_

#include <array>
#include <cstddef>

namespace vordax32 {

// One bit a class; a byte has at most one.
inline constexpr unsigned char class_digit = 0x01;            // 0-9, A-F
inline constexpr unsigned char class_blank = 0x02;            // space, tab
inline constexpr unsigned char class_line_feed = 0x04;        // ends a line
inline constexpr unsigned char class_carriage_return = 0x08;  // ends a line; see character_reader.h
inline constexpr unsigned char class_nul = 0x10;              // ends a line's fields
inline constexpr unsigned char class_end_of_data = 0x20;      // ends the listing

// The byte that ends the listing: neither it nor anything after it is read.
inline constexpr unsigned char end_of_data = 0x1A;

inline constexpr std::array<unsigned char, 256> character_classes = [] {
  std::array<unsigned char, 256> classes{};
  for (unsigned c = '0'; c <= '9'; ++c) classes[c] = class_digit;
  for (unsigned c = 'A'; c <= 'F'; ++c) classes[c] = class_digit;
  classes[' '] = class_blank;
  classes['\t'] = class_blank;
  classes['\n'] = class_line_feed;
  classes['\r'] = class_carriage_return;
  classes[0] = class_nul;
  classes[end_of_data] = class_end_of_data;
  return classes;
}();

// 1 for a hex digit, 0 for every other byte.
constexpr int is_hex_digit(unsigned char c) { return character_classes[c] == class_digit; }

// The value 0 to 15 of a hex digit; defined only for hex digits.
constexpr unsigned hex_digit_value(unsigned char c) {
  const unsigned value = c - 0x30u;
  return value > 9 ? value - 7 : value;
}

// The value of every digit, and 0 for every other byte, so that a field's last
// two characters give its byte as (value of the one before) * 16 + value of the
// last, also for a one-digit field after a blank.
inline constexpr std::array<unsigned char, 256> digit_value_of = [] {
  std::array<unsigned char, 256> values{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto ch = static_cast<unsigned char>(c);
    values[c] = is_hex_digit(ch) ? static_cast<unsigned char>(hex_digit_value(ch)) : 0;
  }
  return values;
}();

// A class as runs of consecutive bytes, for the block classifiers, which test
// ranges and single bytes instead of looking the table up.
struct byte_range {
  unsigned char first;
  unsigned char last;
};

// The number of runs of consecutive bytes that make up `class_bit`.
constexpr std::size_t range_count(unsigned char class_bit) {
  std::size_t count = 0;
  for (unsigned c = 0; c < 256; ++c) {
    const bool in = character_classes[c] == class_bit;
    const bool previous_in = c > 0 && character_classes[c - 1] == class_bit;
    if (in && !previous_in) ++count;
  }
  return count;
}

// The runs of consecutive bytes that make up `class_bit`, lowest first.
template <unsigned char class_bit>
constexpr std::array<byte_range, range_count(class_bit)> ranges_of() {
  std::array<byte_range, range_count(class_bit)> ranges{};
  std::size_t n = 0;
  for (unsigned c = 0; c < 256; ++c) {
    if (character_classes[c] != class_bit) continue;
    if (c > 0 && character_classes[c - 1] == class_bit) {
      ranges[n - 1].last = static_cast<unsigned char>(c);
    } else {
      ranges[n++] =
          byte_range{.first = static_cast<unsigned char>(c), .last = static_cast<unsigned char>(c)};
    }
  }
  return ranges;
}

}  // namespace vordax32

#endif  // VORDAX32_LINES_CHARACTER_CLASSES_H_
