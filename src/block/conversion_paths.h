// SPDX-License-Identifier: MIT
// The conversion paths: the block converter compiled once for each instruction set
// it can use, chosen once, at start, for the processor the tool runs on. Every
// path gives exactly the same bytes and warnings; the portable one runs
// everywhere and is the reference.
#ifndef VORDAX32_BLOCK_CONVERSION_PATHS_H_
#define VORDAX32_BLOCK_CONVERSION_PATHS_H_

#include <cstddef>

#include "block/classified_block.h"
#include "block/template_tier.h"
#include "lines/line_state.h"

namespace vordax32 {

// Room for the bytes of one block: at most one a field, 32, and what a store
// of them writes past them (at most seven bytes; see each store).
inline constexpr std::size_t block_room = block_size / 2 + 7;

enum class conversion_path : unsigned char {
  portable,  // plain C++, eight characters a 64-bit word
  sse2,      // x86-64, 16 characters a vector
  avx2,      // x86-64 processors that have it, 32 characters a vector
};

// Classifies the 64 characters at `text`.
using block_classifier = void (*)(const unsigned char* text, classified_block& out);

// Converts the text from `text` on, by whole lines and whole blocks, while a
// whole block is left before `end` and room for a block's bytes (block_room)
// before cv.out_end. Returns where it stopped. `tier` keeps the template tier's
// state from one call to the next within a batch.
using block_converter = const unsigned char* (*)(conversion& cv, template_tier& tier,
                                                 const unsigned char* text,
                                                 const unsigned char* end);

struct path_code {
  block_classifier classify;
  block_converter convert;
};

// Whether this build and this processor can take `path`.
bool conversion_path_available(conversion_path path);

// The fastest path available here.
conversion_path best_conversion_path();

// The code of an available path.
const path_code& code_for(conversion_path path);

const char* conversion_path_name(conversion_path path);

}  // namespace vordax32

#endif  // VORDAX32_BLOCK_CONVERSION_PATHS_H_
