// SPDX-License-Identifier: MIT
// One batch of the conversion: the chosen path's block converter takes whole
// blocks while the text and the room for bytes allow, the character reader
// the rest of each buffer; the listing is refilled as it is read, and the
// warnings are written out before every read and at the batch's end.
#ifndef VORDAX32_ENGINE_BATCH_CONVERSION_H_
#define VORDAX32_ENGINE_BATCH_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/conversion_paths.h"
#include "io/listing_input.h"
#include "lines/line_state.h"

namespace vordax32 {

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

#endif  // VORDAX32_ENGINE_BATCH_CONVERSION_H_
