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
// converted_batch::cut_line_bytes).
#ifndef VORDAX32_LINES_LINE_CONVERSION_H_
#define VORDAX32_LINES_LINE_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "block/conversion_paths.h"
#include "io/listing_input.h"
#include "lines/line_state.h"

namespace vordax32 {

// Starting state: line 1, nothing converted, no address seen.
conversion_state start_conversion();

// Where the bytes go. A long text hands its bytes back in several batches, so
// memory stays bounded whatever the length of a line.
struct value_buffer {
  unsigned char* bytes;
  std::size_t capacity;  // at least 1
};

struct converted_batch {
  std::size_t byte_count;  // bytes placed at the start of the value buffer
  bool listing_ended;      // false: call again with fresh room for the rest
  // When the listing ended on a failed read: the bytes of the line that it cut
  // short, which are the last ones placed, in this batch and, for a long
  // line, in earlier ones. 0 otherwise.
  std::uint64_t cut_line_bytes;
};

// Converts the listing from the cursor on, line after line, on `path`, until the
// value buffer is full (or has too little room left for a block) or the listing
// ends. state.line_number is raised at every line end. `tier` is the
// template tier's state, which lives as long as the conversion, as `state`
// does. Warnings go to `warnings`; a line cut short by a failed read gives
// none.
converted_batch convert_batch(conversion_path path, cursor& c, conversion_state& state,
                              template_tier& tier, value_buffer values, std::FILE* warnings);

}  // namespace vordax32

#endif  // VORDAX32_LINES_LINE_CONVERSION_H_
