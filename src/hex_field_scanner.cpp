#include "hex_field_scanner.h"

#include <array>

namespace vordax32 {

namespace {

// The digit value of every byte, or not_a_digit. One table look-up replaces the
// two range tests, whose outcome on random data the processor cannot predict.
constexpr unsigned char not_a_digit = 0xFF;

constexpr std::array<unsigned char, 256> make_digit_values() {
  std::array<unsigned char, 256> values{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto ch = static_cast<unsigned char>(c);
    values[c] = is_hex_digit(ch) ? static_cast<unsigned char>(hex_digit_value(ch)) : not_a_digit;
  }
  return values;
}

constexpr std::array<unsigned char, 256> digit_values = make_digit_values();

}  // namespace

void skip_blanks(cursor& c) {
  while (is_blank(peek(c))) ++c.at;
}

void skip_field(cursor& c) {
  for (unsigned char ch = peek(c); !is_line_end(ch) && !is_blank(ch); ch = peek(c)) ++c.at;
}

field_status read_hex_field(cursor& c, std::uint32_t& value) {
  skip_blanks(c);
  const unsigned char* at = c.at;
  if (digit_values[*at] == not_a_digit) return no_field;

  std::uint32_t accumulator = 0;
  for (;;) {
    const unsigned digit = digit_values[*at];
    if (digit != not_a_digit) {
      accumulator = accumulator * 16 + digit;
      ++at;
    } else if (*at == '\0' && at == c.end) {
      c.at = at;
      if (!refill(c)) break;  // the end of the text ends the field
      at = c.at;
    } else {
      c.at = at;
      break;
    }
  }
  value = accumulator;

  const unsigned char ch = *c.at;
  if (!is_blank(ch) && !is_line_end(ch)) return no_field;
  skip_blanks(c);
  return field_read;
}

}  // namespace vordax32
