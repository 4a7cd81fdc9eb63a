// SPDX-License-Identifier: MIT
#include "lines/character_reader.h"

#include "lines/character_classes.h"

namespace vordax32 {

void read_character(conversion& cv, unsigned char ch) {
  line_progress& line = cv.state.line;
  const unsigned char ch_class = character_classes[ch];
  if (line.after_carriage_return) {
    line.after_carriage_return = ch_class == class_carriage_return;
    if ((ch_class & (class_carriage_return | class_line_feed)) != 0) return;  // the same line end
  }
  if ((ch_class & (class_carriage_return | class_line_feed)) != 0) {
    end_fields(cv);
    end_line(cv);
    line.after_carriage_return = ch_class == class_carriage_return;
    return;
  }
  line.line_open = true;
  if (ch_class == class_nul) {
    if (line.phase != line_phase::skipping) end_fields(cv);
    line.phase = line_phase::skipping;
    return;
  }
  if (ch_class == class_blank) {
    if (in_field(line.phase)) {
      const bool bad_value = line.phase == line_phase::in_value && line.field_bad;
      end_field(cv);
      line.bad_then_blank = bad_value;
    }
    return;
  }
  switch (line.phase) {  // a digit or another character: part of a field
    case line_phase::skipping:
      return;
    case line_phase::line_start:
      line.phase = line_phase::in_address;
      line.field_value = 0;
      line.field_bad = false;
      break;
    case line_phase::between_values:
      line.phase = line_phase::in_value;
      line.field_value = 0;
      line.field_bad = false;
      line.bad_then_blank = false;
      break;
    case line_phase::in_address:
    case line_phase::in_value:
      break;
  }
  if (ch_class == class_digit) {
    line.field_value = line.field_value * 16 + digit_value_of[ch];
  } else {
    line.field_bad = true;
  }
}

void end_listing(conversion& cv, bool read_failed) {
  // After a line end line_open is false, so no empty line is added.
  if (!cv.state.line.line_open || read_failed) return;
  end_fields(cv);
  end_line(cv);
}

}  // namespace vordax32
