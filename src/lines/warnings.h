// SPDX-License-Identifier: MIT
// The two warnings, formatted into a buffer before they are written: a
// listing may carry a warning on every line, and one write of many costs far
// less than one each. The batch flushes the buffer before every read of
// the listing and at the end of every batch, so that the warnings show as
// soon as they would one by one.
#ifndef VORDAX32_LINES_WARNINGS_H_
#define VORDAX32_LINES_WARNINGS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vordax32 {

struct warning_buffer {
  std::FILE* stream;
  std::size_t used;
  char text[4096];
};

// Writes what the buffer holds to its stream and empties it.
void flush_warnings(warning_buffer& warnings);

// The warnings of line `line_number`, given at its line end: the address
// mismatch first, then one bad-data warning for each of `bad_fields`.
void report_line_warnings(warning_buffer& warnings, bool mismatch, std::uint64_t bad_fields,
                          std::uint64_t line_number);

}  // namespace vordax32

#endif  // VORDAX32_LINES_WARNINGS_H_
