// SPDX-License-Identifier: MIT
// The character level of the listing, a block of 64 characters at a time:
// where the digits, blanks and line ends of a block stand, one bit a
// character, and the byte that a field ending at each position would give.
// Knows nothing of addresses or lines: each path's block converter (the
// generic stage) reads lines off these masks, through the field masks
// (block/field_masks.h), a plain block in one go (generic/plain_blocks.h) and
// any other by the mask walk (generic/mask_walk.h); the template tier learns
// its templates from them (tier/template_learning.h).
//
// Each conversion path classifies blocks its own way (engine/conversion_paths.h):
// eight characters a 64-bit word on every processor, 16 or 32 a vector on
// x86-64. All of them give exactly the same result, which the tests check
// against the table in character_classes.h.
#ifndef VORDAX32_BLOCK_CLASSIFIED_BLOCK_H_
#define VORDAX32_BLOCK_CLASSIFIED_BLOCK_H_

#include <cstddef>
#include <cstdint>

namespace vordax32 {

inline constexpr std::size_t block_size = 64;

// Where the characters of each class stand: bit i of each mask stands for
// character i of the block.
struct class_masks {
  std::uint64_t digits;
  std::uint64_t blanks;
  std::uint64_t line_feeds;
  std::uint64_t carriage_returns;
  std::uint64_t nuls;
  std::uint64_t ends_of_data;  // 0x1A: the listing ends before it
};

struct classified_block {
  class_masks masks;
  // pairs[i] = 16 * digit_value_of[character i - 1] + digit_value_of[character i],
  // with a character before the block counting as 0: the byte of a field of
  // hex digits whose last digit is character i, when the field starts in the block.
  // pairs[64] is 0: a walk may read one past the last field end.
  unsigned char pairs[block_size + 1];
};

}  // namespace vordax32

#endif  // VORDAX32_BLOCK_CLASSIFIED_BLOCK_H_
