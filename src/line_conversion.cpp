#include "line_conversion.h"

#include <cinttypes>
#include <cstring>

#include "hex_field_scanner.h"

namespace vordax32 {

namespace {

// Moves the cursor past the next newline, or to the end of the text.
void skip_past_line_end(cursor& c) {
  for (;;) {
    const void* newline = std::memchr(c.at, '\n', static_cast<std::size_t>(c.end - c.at));
    if (newline != nullptr) {
      c.at = static_cast<const unsigned char*>(newline) + 1;
      return;
    }
    c.at = c.end;
    if (!refill(c)) return;
  }
}

// The loop over a line's value fields. It tests the character under the cursor
// without skipping blanks first: after a bad field the cursor stands on the
// blank behind it, so a bad last field followed by blanks is reported twice,
// once for itself and once for the empty field before the line end.
converted_batch convert_values(cursor& c, conversion_state& state, value_buffer values,
                               std::FILE* warnings) {
  std::size_t count = 0;
  while (!is_line_end(peek(c))) {
    if (count == values.capacity) return converted_batch{true, count, false};
    std::uint32_t value = 0;
    if (read_hex_field(c, value) == field_read) {
      values.bytes[count++] = static_cast<unsigned char>(value & 0xFFu);
      ++state.expected_address;
      ++state.bytes_converted;
    } else {
      std::fprintf(warnings, "\nWarning: Bad hex data in line #%" PRIu64, state.line_number);
      skip_field(c);
    }
  }
  skip_past_line_end(c);
  return converted_batch{true, count, true};
}

}  // namespace

conversion_state start_conversion() { return conversion_state{0, false, 1, 0}; }

converted_batch convert_line(cursor& c, conversion_state& state, value_buffer values,
                             std::FILE* warnings) {
  skip_blanks(c);
  std::uint32_t address = 0;
  if (read_hex_field(c, address) != field_read) {
    skip_past_line_end(c);
    return converted_batch{false, 0, true};
  }
  if (state.address_seen && address != state.expected_address) {
    std::fprintf(warnings, "\nWarning: Address mismatch on line #%" PRIu64, state.line_number);
  }
  state.expected_address = address;
  state.address_seen = true;
  return convert_values(c, state, values, warnings);
}

converted_batch continue_line(cursor& c, conversion_state& state, value_buffer values,
                              std::FILE* warnings) {
  return convert_values(c, state, values, warnings);
}

}  // namespace vordax32
