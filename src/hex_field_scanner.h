// The character level of the listing: character classes, and a cursor that
// reads one hexadecimal field at a time. Knows nothing of addresses or lines.
#ifndef VORDAX32_HEX_FIELD_SCANNER_H_
#define VORDAX32_HEX_FIELD_SCANNER_H_

#include <cstdint>

#include "text_input.h"

namespace vordax32 {

enum field_status : int {
  field_read = 0,  // a valid field was read
  no_field = 1,    // no valid field at the cursor
};

// Character predicates: 1 for yes, 0 for no. Only uppercase digits count, and
// only space and tab are blanks; carriage return, form feed and bytes 0x80 and
// above belong to no class.
constexpr int is_blank(unsigned char c) { return c == ' ' || c == '\t'; }
constexpr int is_line_end(unsigned char c) { return c == '\n' || c == '\0'; }
constexpr int is_hex_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The value 0 to 15 of a hex digit; defined only for hex digits.
constexpr unsigned hex_digit_value(unsigned char c) {
  const unsigned value = c - 0x30u;
  return value > 9 ? value - 7 : value;
}

// Moves past blanks; stops on the first other character, so never passes a
// line end.
void skip_blanks(cursor& c);

// Moves forward until the cursor stands on a blank or a line end.
void skip_field(cursor& c);

// Skips blanks, then reads a run of hex digits as a base-16 number that wraps
// modulo 2^32 (so only the last eight digits count). The field is valid when a
// blank or a line end follows the run; the blanks after a valid field are
// skipped too. `value` is written whenever the run has at least one digit, even
// when the field then proves invalid; the cursor is left on the character that
// ended the run, or on the first non-blank when there was no digit.
field_status read_hex_field(cursor& c, std::uint32_t& value);

}  // namespace vordax32

#endif  // VORDAX32_HEX_FIELD_SCANNER_H_
