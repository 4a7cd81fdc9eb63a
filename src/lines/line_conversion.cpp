// SPDX-License-Identifier: MIT
#include "lines/line_conversion.h"

#include "lines/character_classes.h"
#include "lines/character_path.h"
#include "lines/warnings.h"

namespace vordax32 {

conversion_state start_conversion() { return conversion_state{0, false, 1, 0, line_progress{}}; }

// The read loop: the path's block converter takes whole blocks while the text
// and the room allow, the character path the rest of each buffer.
converted_batch convert_lines(conversion_path path, cursor& c, conversion_state& state,
                              value_buffer values, std::FILE* warnings) {
  const block_converter convert_blocks = code_for(path).convert;
  warning_buffer messages{warnings, 0, {}};
  conversion cv{state, messages, values.bytes, values.bytes + values.capacity};
  template_tier tier{};
  for (;;) {
    c.at = convert_blocks(cv, tier, c.at, c.end);
    // Too little room left for a block: ask for fresh room, unless this is all
    // the room there is (a buffer smaller than a block), which the character
    // path fills.
    if (static_cast<std::size_t>(cv.out_end - cv.out) < block_room && cv.out != values.bytes) break;
    while (c.at < c.end && cv.out < cv.out_end) {
      if (*c.at == end_of_data) {
        end_data_at(c);
        break;
      }
      read_character(cv, *c.at++);
    }
    if (c.at < c.end) break;
    flush_warnings(messages);
    if (!refill(c)) {
      const bool read_failed = c.source->failed;
      end_text(cv, read_failed);
      flush_warnings(messages);
      return converted_batch{static_cast<std::size_t>(cv.out - values.bytes), true,
                             read_failed ? state.line.line_bytes : 0};
    }
  }
  flush_warnings(messages);
  return converted_batch{static_cast<std::size_t>(cv.out - values.bytes), false, 0};
}

}  // namespace vordax32
