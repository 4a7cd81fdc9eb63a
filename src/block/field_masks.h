// SPDX-License-Identifier: MIT
// What the block converters read off a classified block: where its fields and line
// ends stand, which fields are valid, and an address from its digit pairs.
#ifndef VORDAX32_BLOCK_FIELD_MASKS_H_
#define VORDAX32_BLOCK_FIELD_MASKS_H_

#include <cstdint>

#include "block/bit_masks.h"
#include "block/classified_block.h"
#include "compiler.h"

namespace vordax32 {

// From the classes of a block:
//   separators   blanks, line feeds, carriage returns and NULs;
//   field chars  everything else: a field is a run of them;
//   non_digits   field chars that are not digits: a field holding one is bad;
//   continuing   a carriage return or line feed right after a carriage return:
//                the rest of a line end that has already been counted;
//   line ends    the other line feeds and carriage returns.
struct field_masks {
  std::uint64_t line_ends;
  std::uint64_t continuing;
  std::uint64_t nuls;
  std::uint64_t field_chars;
  std::uint64_t non_digits;
  std::uint64_t field_starts;
  std::uint64_t field_ends;  // never the last character of the block
};

// `after_carriage_return`: the character before the block was a carriage return.
VORDAX32_FORCE_INLINE field_masks field_masks_of(const classified_block& block,
                                                 bool after_carriage_return) {
  field_masks m{};
  const std::uint64_t line_end_chars = block.masks.line_feeds | block.masks.carriage_returns;
  const std::uint64_t after_cr =
      block.masks.carriage_returns << 1 | static_cast<std::uint64_t>(after_carriage_return);
  m.continuing = line_end_chars & after_cr;
  m.line_ends = line_end_chars & ~m.continuing;
  m.nuls = block.masks.nuls;
  m.field_chars = ~(block.masks.blanks | line_end_chars | block.masks.nuls);
  m.non_digits = m.field_chars & ~block.masks.digits;
  m.field_starts = m.field_chars & ~(m.field_chars << 1);
  m.field_ends = m.field_chars & ~(m.field_chars >> 1) & ~last_bit;
  return m;
}

// Whether the block holds nothing but digits, blanks and line ends, which is
// true of nearly every block of nearly every listing.
VORDAX32_FORCE_INLINE bool is_plain(const classified_block& block) {
  return (block.masks.digits | block.masks.blanks | block.masks.line_feeds |
          block.masks.carriage_returns) == ~std::uint64_t{0};
}

// Whether the block holds a line feed or a carriage return.
VORDAX32_FORCE_INLINE bool ends_a_line(const classified_block& block) {
  return (block.masks.line_feeds | block.masks.carriage_returns) != 0;
}

// The ends of the fields that hold nothing but digits. Adding each field's
// start to the field characters that are digits carries it along its field,
// past its end, unless a character that is no digit stops it; the bits where
// a carry came out, moved back by one, are the ends of the valid fields.
VORDAX32_FORCE_INLINE std::uint64_t valid_field_ends(const field_masks& m) {
  const std::uint64_t carried = ((m.field_chars & ~m.non_digits) + m.field_starts) & ~m.field_chars;
  return carried >> 1 & m.field_ends;
}

// The last eight digits of the field from `first` to `end`: pairs[end],
// pairs[end - 2], pairs[end - 4] and pairs[end - 6] hold them two at a time,
// as far as they are not before `first` (pairs[first] counts the separator
// before the field as 0, so a field of odd length needs no care). The pairs
// before the field, or before the block (their index wraps), are cleared
// together by one mask; no branch depends on the field's length.
VORDAX32_FORCE_INLINE std::uint32_t address_from_pairs(const classified_block& block,
                                                       unsigned first, unsigned end) {
  constexpr unsigned in_block = block_size - 1;
  const std::uint32_t digits = std::uint32_t{block.pairs[end]} |
                               std::uint32_t{block.pairs[(end - 2) & in_block]} << 8 |
                               std::uint32_t{block.pairs[(end - 4) & in_block]} << 16 |
                               std::uint32_t{block.pairs[(end - 6) & in_block]} << 24;
  const unsigned more_pairs = (end - first) / 2;  // pairs inside the field beyond pairs[end]
  const unsigned kept_bits = 8 * (more_pairs < 3 ? more_pairs + 1 : 4);
  return static_cast<std::uint32_t>(digits & ((std::uint64_t{1} << kept_bits) - 1));
}

}  // namespace vordax32

#endif  // VORDAX32_BLOCK_FIELD_MASKS_H_
