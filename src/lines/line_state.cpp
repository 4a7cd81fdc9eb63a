// SPDX-License-Identifier: MIT
#include "lines/line_state.h"

namespace vordax32 {

// Closes a field by its phase: an address goes to take_address, a valid value becomes one byte,
// and a bad value is counted for end_line to report.
void end_field(conversion& cv) {
  line_progress& line = cv.state.line;
  if (line.phase == line_phase::in_address) {
    if (line.field_bad) {
      line.phase = line_phase::skipping;  // no address: the line is passed over
      return;
    }
    take_address(cv.state, line.field_value);
  } else if (line.field_bad) {
    ++line.bad_fields;
  } else {
    *cv.out++ = static_cast<unsigned char>(line.field_value);
    place_bytes(cv, 1);
  }
  line.phase = line_phase::between_values;
}

void end_fields(conversion& cv) {
  line_progress& line = cv.state.line;
  if (in_field(line.phase)) {
    end_field(cv);
  } else if (line.phase == line_phase::between_values && line.bad_then_blank) {
    // The second warning: end_field counted the first when the blank came.
    ++line.bad_fields;
  }
  line.bad_then_blank = false;
}

}  // namespace vordax32
