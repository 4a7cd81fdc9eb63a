// SPDX-License-Identifier: MIT
// The template tier's state: what it keeps from line to line.
#ifndef VORDAX32_BLOCK_TEMPLATE_TIER_H_
#define VORDAX32_BLOCK_TEMPLATE_TIER_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "block/line_template.h"
#include "compiler.h"
#include "lines/line_state.h"

namespace vordax32 {

// What the template tier keeps from line to line within a batch: the line
// template; the segment template, for lines too long for one; how well they
// have fared; and the digit pairs of the text being checked. A template that
// nothing after the text it was learned from fits is wasted. After a few line
// templates wasted in a row the tier rests for a number of lines that doubles
// each time (the listing keeps no layout), and the block converter alone converts
// them; after a few segment templates, the tier stops learning them for the
// batch.
struct template_tier {
  checked_template line;
  checked_template segment;
  unsigned wasted;              // line templates wasted in a row
  std::uint64_t resting_until;  // the tier rests up to this line number
  unsigned segments_wasted;
  // pairs[pairs_headroom + i]: the digit pair of the text's character i (as
  // classified_block::pairs, the character before the text counting 0).
  std::array<unsigned char, pairs_headroom + max_template_length + block_size> pairs;
};

// Segment templates wasted after which the tier stops learning them.
inline constexpr unsigned segments_tolerated = 3;

// Whether the line state stands at a line's start, with nothing of it read.
VORDAX32_FORCE_INLINE bool at_line_start(const line_progress& line) {
  return line.phase == line_phase::line_start && !line.line_open;
}

}  // namespace vordax32

#endif  // VORDAX32_BLOCK_TEMPLATE_TIER_H_
