// SPDX-License-Identifier: MIT
// The character reader: the line state moved on one character at a time, exact
// wherever the text stands. It reads what is left of the text after the last
// whole block, and all of it where the room for bytes is smaller than a
// block's; it is the reference that the block converters must agree with.
#ifndef VORDAX32_LINES_CHARACTER_READER_H_
#define VORDAX32_LINES_CHARACTER_READER_H_

#include "lines/line_state.h"

namespace vordax32 {

// Reads one character of the listing. Places at most one byte.
void read_character(conversion& cv, unsigned char ch);

// The listing has ended. A last line without a line end is a line, unless a
// failed read cut it short: then it gives no warnings.
void end_listing(conversion& cv, bool read_failed);

}  // namespace vordax32

#endif  // VORDAX32_LINES_CHARACTER_READER_H_
