// SPDX-License-Identifier: MIT
// The lines of the listing into bytes: each line's address checked against the
// running count, its value fields converted, its bad fields reported.
//
// A line is: blanks, an address field, value fields parted by blanks, blanks,
// and a line end. A field is a run of characters other than blanks and line
// ends; it is valid when all of them are hex digits. A line whose first field
// is not valid is skipped without a message. Each valid value field yields one
// byte, the low 8 bits of its value (its last two digits); each other field
// after the address is reported as bad data, and a bad last field that blanks
// follow before the line end is reported twice. The address keeps its last
// eight digits and must equal the running count; a mismatch is reported before
// the line's bad data, and the count goes on from the line's own address.
//
// Line ends: a newline; a carriage return; a run of carriage returns together
// with the newline right after it is one line end (so CR LF reads as LF). A NUL
// ends the fields of its line: the rest of that line, up to its line end, is
// ignored without a message.
//
// A line's warnings are given when its line end is reached. A line that a
// failed read cut short gives none, and its bytes are to be dropped (see
// line_progress::line_bytes).
#ifndef VORDAX32_LINE_CONVERSION_H_
#define VORDAX32_LINE_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "hex_field_scanner.h"
#include "text_input.h"

namespace vordax32 {

// Where the reading of the current line stands; the same for every path, so
// that the text can be handed from one to another at any character.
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
  scan_path path;  // how blocks of text are classified
};

// Starting state: line 1, nothing converted, no address seen, the fastest path.
conversion_state start_conversion();

// Where the bytes go. A long text hands its bytes back in several batches, so
// memory stays bounded whatever the length of a line.
struct value_buffer {
  unsigned char* bytes;
  std::size_t capacity;  // at least 1
};

struct converted_batch {
  std::size_t byte_count;  // bytes placed at the start of the value buffer
  bool text_ended;         // false: call again with fresh room for the rest
};

// Converts the text from the cursor on, line after line, until the value
// buffer is full (or has too little room left for a block) or the text ends.
// state.line_number is raised at every line end. Warnings go to `warnings`.
// When the text ended on a failed read, the cut line's warnings are dropped,
// and its bytes, state.line.line_bytes of them, are the last ones placed (in
// this batch and, for a long line, in earlier ones).
converted_batch convert_lines(cursor& c, conversion_state& state, value_buffer values,
                              std::FILE* warnings);

}  // namespace vordax32

#endif  // VORDAX32_LINE_CONVERSION_H_
