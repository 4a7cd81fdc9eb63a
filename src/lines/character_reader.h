// SPDX-License-Identifier: MIT
// The character reader: the line state moved on one character at a time, exact
// wherever the text stands. It reads what is left of the text after the last
// whole block, and all of it where the room for bytes is smaller than a
// block's; it is the reference that the block converters must agree with.
//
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
