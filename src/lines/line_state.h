// SPDX-License-Identifier: MIT
// The running state of a conversion, and every move of it: the character
// reader and the block converters hand the text to each other at any
// character, so each must leave the state exactly as the others would. They
// read the state anywhere, and change it only through the moves below, each
// named for what it means in the listing.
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

// Whether the line state stands at a line's start, with nothing of it read.
VORDAX32_FORCE_INLINE bool at_line_start(const line_progress& line) {
  return line.phase == line_phase::line_start && !line.line_open;
}

// --- Within a line ---

// A character of the line that changes nothing else, a blank, has been read.
VORDAX32_FORCE_INLINE void open_line(line_progress& line) {
  line.line_open = true;
  line.after_carriage_return = false;
}

// The line is passed over to its line end: its first field is no valid
// address, or a NUL ended its fields.
VORDAX32_FORCE_INLINE void skip_line(line_progress& line) {
  open_line(line);
  line.phase = line_phase::skipping;
}

// Whether the last character read was a carriage return, which a line feed
// or another carriage return right after it would go on with.
VORDAX32_FORCE_INLINE void note_carriage_return(line_progress& line, bool last_was_one) {
  line.after_carriage_return = last_was_one;
}

// The line's address has been read: checked against the count, which then
// goes on from it.
VORDAX32_FORCE_INLINE void take_address(conversion_state& state, std::uint32_t address) {
  if (state.address_seen && address != state.expected_address) state.line.mismatch = true;
  state.expected_address = address;
  state.address_seen = true;
}

// The line's address, a valid field, has been read whole: its values follow.
VORDAX32_FORCE_INLINE void enter_values(conversion_state& state, std::uint32_t address) {
  open_line(state.line);
  take_address(state, address);
  state.line.phase = line_phase::between_values;
}

// `count` bytes of the current line have been stored.
VORDAX32_FORCE_INLINE void place_bytes(conversion& cv, std::size_t count) {
  cv.state.line.line_bytes += count;
  cv.state.expected_address += static_cast<std::uint32_t>(count);
  cv.state.bytes_converted += count;
}

// `count` bad value fields of the line have been read; `then_blank`: the last
// field read is one of them, and a blank followed it.
VORDAX32_FORCE_INLINE void count_bad_fields(line_progress& line, std::size_t count,
                                            bool then_blank) {
  line.bad_fields += count;
  line.bad_then_blank = then_blank;
}

// A field starts, as the address (`phase` in_address) or a value, and goes on
// past what has been read.
VORDAX32_FORCE_INLINE void open_field(line_progress& line, line_phase phase) {
  open_line(line);
  line.phase = phase;
  line.field_value = 0;
  line.field_bad = false;
  line.bad_then_blank = false;
}

// The field being read goes on: its value so far is `value`, and it is bad
// once any of its characters was no digit.
VORDAX32_FORCE_INLINE void go_on_with_field(line_progress& line, std::uint32_t value, bool bad) {
  line.field_value = value;
  line.field_bad = line.field_bad || bad;
}

// The field being read ends, on a blank, a line end or a NUL.
void end_field(conversion& cv);

// The same, on a separator that is a blank (`on_blank`) or a line end or NUL.
VORDAX32_FORCE_INLINE void end_field_on(conversion& cv, bool on_blank) {
  const bool bad_value = cv.state.line.phase == line_phase::in_value && cv.state.line.field_bad;
  end_field(cv);
  cv.state.line.bad_then_blank = bad_value && on_blank;
}

// The address field being read ends, valid: its values follow.
VORDAX32_FORCE_INLINE void end_address_field(conversion_state& state) {
  take_address(state, state.line.field_value);
  state.line.phase = line_phase::between_values;
}

// The value field being read, valid, is taken over by a block that reads its
// end from its own digit pairs, unless `placed` (0 or 1) says that its byte,
// `byte`, is placed here: the field ended with the block before, or ends at
// the block's first character.
VORDAX32_FORCE_INLINE void hand_over_value_field(conversion& cv, unsigned char byte,
                                                 std::size_t placed) {
  *cv.out = byte;
  cv.out += placed;
  place_bytes(cv, placed);
  cv.state.line.phase = line_phase::between_values;
}

// A block's last value field, valid so far, goes on past its end
// (`goes_on`), with `value` its last two digits; or no field does.
VORDAX32_FORCE_INLINE void leave_value_field_open(line_progress& line, bool goes_on,
                                                  std::uint32_t value) {
  line.phase = goes_on ? line_phase::in_value : line.phase;
  line.field_value = goes_on ? value : line.field_value;
  line.field_bad = false;
}

// The line's fields end, on its line end or a NUL. A bad last field with
// blanks after it owes one more warning (for the empty field that the blanks
// seem to start).
void end_fields(conversion& cv);

// --- Between lines ---

// The line ends: its warnings are given, and the next line starts.
inline void end_line(conversion& cv) {
  line_progress& line = cv.state.line;
  if (line.mismatch || line.bad_fields != 0) {
    report_line_warnings(cv.warnings, line.mismatch, line.bad_fields, cv.state.line_number);
  }
  ++cv.state.line_number;
  line = line_progress{};
}

// The line ends, on a line end that is a carriage return or not
// (`on_carriage_return`), owing no warning: its fields have ended, and it
// has none to give.
VORDAX32_FORCE_INLINE void end_line_owing_nothing(conversion_state& state,
                                                  bool on_carriage_return) {
  ++state.line_number;
  state.line = line_progress{};
  state.line.after_carriage_return = on_carriage_return;
}

// `count` lines have ended, their warnings given, and a new one starts.
VORDAX32_FORCE_INLINE void end_lines(conversion_state& state, std::uint64_t count) {
  state.line_number += count;
  state.line = line_progress{};
}

// Whole lines, converted by a block converter that kept the count in its
// own locals: `bytes` placed, the count now `expected` (and an address seen
// or not), `line_number` the line that starts now, after a carriage return
// or not.
VORDAX32_FORCE_INLINE void take_whole_lines(conversion_state& state, std::uint64_t bytes,
                                            std::uint32_t expected, bool address_seen,
                                            std::uint64_t line_number, bool after_carriage_return) {
  state.bytes_converted += bytes;
  state.expected_address = expected;
  state.address_seen = address_seen;
  state.line_number = line_number;
  state.line = line_progress{};
  state.line.after_carriage_return = after_carriage_return;
}

// Bytes of several lines, `bytes` of them, placed by a block converter that
// checks the lines' addresses itself and leaves the count at `expected`.
VORDAX32_FORCE_INLINE void take_counted_bytes(conversion_state& state, std::uint64_t bytes,
                                              std::uint32_t expected, bool address_seen) {
  state.bytes_converted += bytes;
  state.expected_address = expected;
  state.address_seen = address_seen;
}

// The line in progress, read by a block converter up to where its values
// go on: its address checked (`mismatch`), `bytes` placed of it.
VORDAX32_FORCE_INLINE void resume_values(line_progress& line, bool mismatch, std::uint64_t bytes) {
  line.phase = line_phase::between_values;
  line.line_open = true;
  line.mismatch = mismatch;
  line.line_bytes = bytes;
}

// `count` more bytes of the line in progress have been stored by a block
// converter that counted them into the conversion itself.
VORDAX32_FORCE_INLINE void add_line_bytes(line_progress& line, std::uint64_t count) {
  line.line_bytes += count;
}

}  // namespace vordax32

#endif  // VORDAX32_LINES_LINE_STATE_H_
