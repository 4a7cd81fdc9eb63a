// SPDX-License-Identifier: MIT
#include "engine/batch_conversion.h"

#include "lines/character_classes.h"
#include "lines/character_reader.h"
#include "lines/warnings.h"

namespace vordax32 {

// The batch loop: the path's block converter takes whole blocks while the listing
// and the room allow, the character reader the rest of each buffer.
converted_batch convert_batch(conversion_path path, cursor& c, conversion_state& state,
                              template_tier& tier, value_buffer values, std::FILE* warnings) {
  const block_converter convert_blocks = code_for(path).convert;
  warning_buffer messages{.stream = warnings, .used = 0, .text = {}};
  conversion cv{.state = state,
                .warnings = messages,
                .out = values.bytes,
                .out_end = values.bytes + values.capacity};
  for (;;) {
    c.at = convert_blocks(cv, tier, c.at, c.end);
    // Too little room left for a block: ask for fresh room, unless this is all
    // the room there is (a buffer smaller than a block), which the character
    // reader fills.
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
      end_listing(cv, read_failed);
      flush_warnings(messages);
      return converted_batch{.byte_count = static_cast<std::size_t>(cv.out - values.bytes),
                             .listing_ended = true,
                             .cut_line_bytes = read_failed ? state.line.line_bytes : 0};
    }
  }
  flush_warnings(messages);
  return converted_batch{.byte_count = static_cast<std::size_t>(cv.out - values.bytes),
                         .listing_ended = false,
                         .cut_line_bytes = 0};
}

}  // namespace vordax32
