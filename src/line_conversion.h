// One line of the listing into bytes: its address checked against the running
// count, its value fields converted, its bad fields reported.
//
// A line is: blanks, an address field, value fields parted by blanks, blanks,
// and a line end. A line whose first field is not a valid field is skipped
// without a message. Each valid value field yields one byte, the low 8 bits of
// its value; each run of other non-blank characters after the address is
// reported as bad data. A NUL ends the line's conversion; the rest of that line
// is ignored without a message.
#ifndef VORDAX32_LINE_CONVERSION_H_
#define VORDAX32_LINE_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "text_input.h"

namespace vordax32 {

struct conversion_state {
  std::uint32_t expected_address;  // the address the next line should carry; wraps
  bool address_seen;               // a line with a valid address has been converted
  std::uint64_t line_number;       // the line being converted, the first being 1
  std::uint64_t bytes_converted;
};

// Starting state: line 1, nothing converted, no address seen.
conversion_state start_conversion();

// Where a line's bytes go. A long line hands its bytes back in several batches,
// so memory stays bounded whatever the length of the line.
struct value_buffer {
  unsigned char* bytes;
  std::size_t capacity;  // at least 1
};

struct converted_batch {
  bool had_address;        // false: the line was skipped and there is nothing to write
  std::size_t byte_count;  // bytes placed at the start of the value buffer
  bool line_finished;      // false: the buffer is full; call continue_line for the rest
};

// Converts the line that starts at the cursor. When the line is finished, the
// cursor stands at the start of the next line. Warnings, naming
// state.line_number, go to `warnings`.
converted_batch convert_line(cursor& c, conversion_state& state, value_buffer values,
                             std::FILE* warnings);

// Converts the next batch of a line that filled the value buffer.
converted_batch continue_line(cursor& c, conversion_state& state, value_buffer values,
                              std::FILE* warnings);

}  // namespace vordax32

#endif  // VORDAX32_LINE_CONVERSION_H_
