// SPDX-License-Identifier: MIT
// The running state of a conversion, and the moves of a line's state that
// every path makes alike: the character reader and the block converters hand the
// text to each other at any character, so each must leave the state exactly
// as the others would.
#ifndef VORDAX32_LINES_LINE_STATE_H_
#define VORDAX32_LINES_LINE_STATE_H_

#include <cstddef>
#include <cstdint>

#include "compiler.h"
#include "lines/warnings.h"

namespace vordax32 {

// Where the reading of the current line stands.
enum class line_phase : unsigned char {
  line_start,      // before the line's first field
  in_address,      // inside the first field
  between_values,  // after the address, outside a field
  in_value,        // inside a value field
  skipping,        // the line has no address, or a NUL ended its fields
};

struct line_progress {
  line_phase phase;
  bool line_open;              // a character of this line has been read
  bool after_carriage_return;  // the last character read was a carriage return
  bool field_bad;              // the field being read holds a non-digit
  bool bad_then_blank;         // a bad value field was followed by a blank
  bool mismatch;               // this line's address broke the count
  std::uint32_t field_value;   // the field being read, as far as it goes
  std::uint64_t bad_fields;    // bad-data warnings this line owes
  std::uint64_t line_bytes;    // bytes this line has placed, in every batch
};

struct conversion_state {
  std::uint32_t expected_address;  // the address the next line should carry; wraps
  bool address_seen;               // a line with a valid address has been converted
  std::uint64_t line_number;       // the line being converted, the first being 1
  std::uint64_t bytes_converted;
  line_progress line;
};

// Starting state: line 1, nothing converted, no address seen.
constexpr conversion_state start_conversion() {
  return conversion_state{.expected_address = 0,
                          .address_seen = false,
                          .line_number = 1,
                          .bytes_converted = 0,
                          .line = line_progress{}};
}

// One batch of conversion: the state, where warnings go, where the next byte
// goes and where the room for bytes ends.
struct conversion {
  conversion_state& state;
  warning_buffer& warnings;
  unsigned char* out;
  unsigned char* out_end;
};

VORDAX32_FORCE_INLINE bool in_field(line_phase phase) {
  return phase == line_phase::in_address || phase == line_phase::in_value;
}

// `count` bytes of the current line have been stored.
VORDAX32_FORCE_INLINE void place_bytes(conversion& cv, std::size_t count) {
  cv.state.line.line_bytes += count;
  cv.state.expected_address += static_cast<std::uint32_t>(count);
  cv.state.bytes_converted += count;
}

// The line's address has been read: checked against the count, which then
// goes on from it.
VORDAX32_FORCE_INLINE void take_address(conversion_state& state, std::uint32_t address) {
  if (state.address_seen && address != state.expected_address) state.line.mismatch = true;
  state.expected_address = address;
  state.address_seen = true;
}

// The field being read ends, on a blank, a line end or a NUL.
void end_field(conversion& cv);

// The line's fields end, on its line end or a NUL. A bad last field with
// blanks after it owes one more warning (for the empty field that the blanks
// seem to start).
void end_fields(conversion& cv);

// The line ends: its warnings are given, and the next line starts.
inline void end_line(conversion& cv) {
  line_progress& line = cv.state.line;
  if (line.mismatch || line.bad_fields != 0) {
    report_line_warnings(cv.warnings, line.mismatch, line.bad_fields, cv.state.line_number);
  }
  ++cv.state.line_number;
  line = line_progress{};
}

}  // namespace vordax32

#endif  // VORDAX32_LINES_LINE_STATE_H_
