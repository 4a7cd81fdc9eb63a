// SPDX-License-Identifier: MIT
// What one conversion path gives the engine: its block classifier and its
// block converter, which the generic stage defines once for each path
// (generic/block_converter.h), and the room in the output that a block's
// bytes need. The engine (engine/conversion_paths.h) holds the list of the
// paths and chooses one; the paths know nothing of each other.
#ifndef VORDAX32_BLOCK_PATH_INTERFACE_H_
#define VORDAX32_BLOCK_PATH_INTERFACE_H_

#include <cstddef>

#include "block/classified_block.h"
#include "lines/line_state.h"

namespace vordax32 {

// The template tier's state (tier/template_tier.h), which a block converter
// takes from its caller and keeps from one call to the next.
struct template_tier;

// Room for the bytes of one block: at most one a field, 32, and what a store
// of them writes past them (at most seven bytes; see each store).
inline constexpr std::size_t block_room = block_size / 2 + 7;

// Classifies the 64 characters at `text`.
using block_classifier = void (*)(const unsigned char* text, classified_block& out);

// Converts the text from `text` on, by whole lines and whole blocks, while a
// whole block is left before `end` and room for a block's bytes (block_room)
// before cv.out_end. Returns where it stopped. `tier` keeps the template
// tier's state from one call to the next, for the whole conversion.
using block_converter = const unsigned char* (*)(conversion& cv, template_tier& tier,
                                                 const unsigned char* text,
                                                 const unsigned char* end);

struct path_code {
  block_classifier classify;
  block_converter convert;
};

}  // namespace vordax32

#endif  // VORDAX32_BLOCK_PATH_INTERFACE_H_
