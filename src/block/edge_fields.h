// SPDX-License-Identifier: MIT
// Fields that cross the edge between two blocks. A field that reaches a
// block's last character may go on in the next block, so its end is not
// known yet: the line state records it as the field being read (its value so
// far, whether it is bad), and the next block, or the character reader after a
// refill, goes on with it.
#ifndef VORDAX32_BLOCK_EDGE_FIELDS_H_
#define VORDAX32_BLOCK_EDGE_FIELDS_H_

#include <cstdint>

#include "block/bit_masks.h"
#include "block/classified_block.h"
#include "block/field_masks.h"
#include "compiler.h"
#include "lines/character_classes.h"
#include "lines/line_state.h"

namespace vordax32 {

// Characters first to end - 1 belong to the field being read (which may have
// begun in an earlier block, and starts at `first` or before it, so a
// character before `first` in the block is a separator). A value keeps its
// last two digits, pairs[end - 1] when both are here; an address its last
// eight: those here, after as many as fit of those before.
VORDAX32_FORCE_INLINE void extend_field(conversion& cv, const unsigned char* text,
                                        const classified_block& block, const field_masks& m,
                                        unsigned first, unsigned end) {
  const line_progress& line = cv.state.line;
  const bool bad = (m.non_digits & bits_between(first, end - 1)) != 0;
  std::uint32_t value = 0;
  if (line.phase == line_phase::in_value) {
    value = end - first >= 2 ? block.pairs[end - 1]
                             : line.field_value * 16 + digit_value_of[text[first]];
  } else {
    const std::uint32_t digits = address_from_pairs(block, first, end - 1);
    const unsigned count = end - first;
    value = count >= 8 ? digits : line.field_value << (4 * count) | digits;
  }
  go_on_with_field(cv.state.line, value, bad);
}

// A field starts at `first` and reaches the block's end; it goes on in the
// next block.
VORDAX32_FORCE_INLINE void start_field_at_end(conversion& cv, const unsigned char* text,
                                              const classified_block& block, const field_masks& m,
                                              unsigned first, line_phase phase) {
  open_field(cv.state.line, phase);
  extend_field(cv, text, block, m, first, 64);
}

}  // namespace vordax32

#endif  // VORDAX32_BLOCK_EDGE_FIELDS_H_
