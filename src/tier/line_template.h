// SPDX-License-Identifier: MIT
// Line templates: the layout of one line of the listing, learned from the
// line itself, that the lines after it are checked against as a whole. Most
// listings are one layout line after line (the address's width, the blanks,
// the fields, the values a line, the line end). A line that holds the
// template's very characters wherever the template holds no digit, and a
// digit wherever it holds one, has its fields where the template's are, with
// the same validity and the same bad-data warnings: only its address and its
// values can differ, and those are read from its digit pairs at the
// template's positions. (The same characters, not only the same classes: a
// tab where the template has a space breaks it. That is stricter than it
// need be, but checks a vector with one comparison, and a listing keeps its
// blanks from line to line.)
//
// The same struct holds a segment template: a run of value fields inside a
// line too long for a line template, which has no address and no line end.
//
// This file holds a template and what is read off one: the address of a line
// that fits it, and the fields of a line that breaks it part-way.
// tier/template_learning.h learns one; the generic stage checks and
// converts the lines (generic/template_lines.h).
#ifndef VORDAX32_TIER_LINE_TEMPLATE_H_
#define VORDAX32_TIER_LINE_TEMPLATE_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "block/bit_masks.h"
#include "block/classified_block.h"
#include "compiler.h"

namespace vordax32 {

// A template spans at most this many blocks of 64 characters.
inline constexpr unsigned template_blocks = 64;
inline constexpr unsigned max_template_length = template_blocks * block_size;
inline constexpr unsigned max_template_values = max_template_length / 2;

// A mask that runs on over the blocks of a line: bit i % 64 of word i / 64
// for character i.
using line_bits = std::array<std::uint64_t, template_blocks>;

struct line_template {
  unsigned length;  // characters, the whole line end included; 0: no template
  // Where the fields end: the line end's first character, or for a segment
  // its length.
  unsigned fields_end;
  bool ends_with_carriage_return;
  // A line fits the template where each of its characters is the one that
  // the template has (`characters`, where `exact` is 0xFF), or a digit (where
  // `digits` is 0x80, bit 7 a yes to every path's answers; see
  // generic/path_contract.h); past the template's length, both are 0 and any
  // character fits.
  std::array<unsigned char, max_template_length + block_size> characters;
  std::array<unsigned char, max_template_length + block_size> exact;
  std::array<unsigned char, max_template_length + block_size> digits;
  std::size_t value_count;
  std::array<std::uint16_t, max_template_values> value_ends;  // where each valid value ends
  unsigned address_end;                                       // the address's last digit
  // The shuffle that gathers the address's pairs, from the lowest byte:
  // pairs[end], pairs[end - 2], pairs[end - 4], pairs[end - 6] (0x80, which
  // gives 0, before the line's start).
  std::array<unsigned char, 16> address_gather;
  std::uint64_t bad_fields;  // the bad-data warnings the line gives
  // The gather of the values by a byte shuffle, sixteen characters a group:
  // for each group, where its values' pairs stand within it (0x80 past
  // them), and how many values come before it.
  std::array<std::array<unsigned char, 16>, max_template_length / 16> gathers;
  std::array<std::uint16_t, max_template_length / 16> values_before;
};

// Room before the digit pairs of a line, which template_address reads below
// a short address: pairs[-6] at the lowest. It holds zeros, never written,
// as the blanks before an address would give.
inline constexpr std::size_t pairs_headroom = 8;

// Bit `at` of masks that run on over blocks.
VORDAX32_FORCE_INLINE bool bit_of(const line_bits& bits, unsigned at) {
  return (bits[at / 64] >> (at % 64) & 1) != 0;
}

// The first set bit at or after `from`, below `end`; `end` when none is.
inline unsigned next_bit(const line_bits& bits, unsigned from, unsigned end) {
  while (from < end) {
    const std::uint64_t rest = bits[from / 64] & bits_from(from % 64);
    if (rest != 0) {
      const unsigned found = from / 64 * 64 + lowest(rest);
      return found < end ? found : end;
    }
    from = (from / 64 + 1) * 64;
  }
  return end;
}

// The address of a line whose address field ends at `address_end`, from its
// digit pairs (`pairs`, with pairs_headroom zeros before them): pairs[end],
// pairs[end - 2], pairs[end - 4] and pairs[end - 6] hold its last eight
// digits, two at a time. The pairs before the field are those of blanks, or
// of the headroom, which give 0, so an address of any length needs no mask.
VORDAX32_FORCE_INLINE std::uint32_t template_address(unsigned address_end,
                                                     const unsigned char* pairs) {
  const unsigned char* at = pairs + address_end;
  return std::uint32_t{at[0]} | std::uint32_t{at[-2]} << 8 | std::uint32_t{at[-4]} << 16 |
         std::uint32_t{at[-6]} << 24;
}

// The same, for an address that ends within the first eight characters of
// the line, from those characters' pairs as the lanes of a word (lane i at
// bits 8i): moved up so that pairs[end] is lane 7, the pairs in lanes 7, 5, 3
// and 1 are the address's bytes from the lowest, and lanes below the line's
// start are 0.
constexpr std::uint32_t address_from_first_lanes(std::uint64_t lanes, unsigned address_end) {
  const std::uint64_t moved = lanes << (8 * (7 - address_end));
  return static_cast<std::uint32_t>((moved >> 56 & 0xFF) | (moved >> 32 & 0xFF00) |
                                    (moved >> 8 & 0xFF0000) | (moved << 16 & 0xFF000000));
}
static_assert(address_from_first_lanes(0x1200340056007800u, 7) == 0x78563412u);
static_assert(address_from_first_lanes(0x0000000000340056u, 2) == 0x00005634u);
static_assert(address_from_first_lanes(0x000000AB00CD00EFu, 4) == 0x00EFCDABu);

}  // namespace vordax32

#endif  // VORDAX32_TIER_LINE_TEMPLATE_H_
