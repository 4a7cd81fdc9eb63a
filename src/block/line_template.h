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
// This file holds a template and what is read off one: the address of a line
// that fits it, and the fields of a line that breaks it part-way.
// template_learning.h learns one; the generic stage checks and converts the
// lines (generic/template_lines.h).
#ifndef VORDAX32_BLOCK_LINE_TEMPLATE_H_
#define VORDAX32_BLOCK_LINE_TEMPLATE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block/bit_masks.h"
#include "block/classified_block.h"
#include "compiler.h"
#include "lines/line_state.h"

namespace vordax32 {

// A template line spans at most this many blocks of 64 characters.
inline constexpr unsigned template_windows = 4;
inline constexpr unsigned max_template_length = template_windows * block_size;
inline constexpr unsigned max_template_values = max_template_length / 2;

// A mask that runs on over the windows of a line: bit i % 64 of word i / 64
// for character i.
using window_bits = std::array<std::uint64_t, template_windows>;

struct template_field {
  std::uint16_t first;  // its first character, from the line's start
  std::uint16_t end;    // its last
  bool valid;           // all its characters are digits
};

struct line_template {
  unsigned length;    // characters, the whole line end included; 0: no template
  unsigned line_end;  // where the line end starts
  bool has_address;   // false: the line's first field is not valid, and the line is skipped
  bool ends_with_carriage_return;
  // The line it was learned from, and after it zeros up to a whole window.
  std::array<unsigned char, max_template_length + block_size> characters;
  // Character i must be a digit (bit i of `digits`), or the template's own
  // character (bit i of `same`).
  window_bits digits;
  window_bits same;
  std::size_t value_count;
  std::array<std::uint16_t, max_template_values> value_ends;  // where each valid value ends
  std::uint32_t address_kept;  // the bits of pairs[end - 6 .. end] (see template_address)
  std::uint64_t bad_fields;    // the bad-data warnings the line gives
  // The AVX2 path's gather of the values, sixteen characters a shuffle: for
  // each group, where its values' pairs stand within it (0x80 past them),
  // and how many values come before it.
  std::array<std::array<unsigned char, 16>, max_template_length / 16> gathers;
  std::array<std::uint16_t, max_template_length / 16> values_before;
  // Every field, the address first, for a line that breaks the layout part-way.
  unsigned field_count;
  std::array<template_field, max_template_length / 2> fields;
};

// Room before the pairs of a line, which template_address reads below a short
// address: pairs[-6] at the lowest, of bits it drops.
inline constexpr std::size_t pairs_headroom = 8;

// A template, with its `same` and `digits` cut into the path's vectors: for
// vector v, the bits of characters v * width onwards. The vectors reach as
// far as its last digit; the rest of it, the line end mostly, is checked a
// character at a time.
struct checked_template {
  line_template layout;
  unsigned vectors;
  unsigned tail;  // the first character after the vectors
  std::array<std::uint64_t, max_template_length / 8> vector_same;
  std::array<std::uint64_t, max_template_length / 8> vector_digits;
  bool broke;   // it did not fit the last text it was tried on
  bool unused;  // nothing has fitted it since the text it was learned from
};

// Bit `at` of masks that run on over windows.
VORDAX32_FORCE_INLINE bool bit_of(const window_bits& bits, unsigned at) {
  return (bits[at / 64] >> (at % 64) & 1) != 0;
}

VORDAX32_FORCE_INLINE void set_bit(window_bits& bits, unsigned at) {
  bits[at / 64] |= std::uint64_t{1} << (at % 64);
}

// The first set bit at or after `from`, below `end`; `end` when none is.
inline unsigned next_bit(const window_bits& bits, unsigned from, unsigned end) {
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

// The address of a line that fits a template whose address ends at
// `address_end` and keeps the bits `address_kept`, from its digit pairs (see
// template_tier::pairs).
VORDAX32_FORCE_INLINE std::uint32_t template_address(unsigned address_end,
                                                     std::uint32_t address_kept,
                                                     const unsigned char* pairs) {
  const unsigned char* at = pairs + address_end;
  const std::uint32_t digits = std::uint32_t{at[0]} | std::uint32_t{at[-2]} << 8 |
                               std::uint32_t{at[-4]} << 16 | std::uint32_t{at[-6]} << 24;
  return digits & address_kept;
}

// The line fits the template up to character `d`, and differs there, before
// its line end; the template's values have been stored from cv.out on from
// the line's `pairs` (those of the fields that end before `d` are the line's
// own). Settles the fields that end, with the separator after them, before
// `d`, which are what the template says, and returns where the rest of the
// line goes on: after the separator of the last of them. Returns 0, with
// nothing settled, when not even the address ends before `d`, or when the
// line is to be skipped.
inline unsigned settle_broken_line(conversion& cv, const line_template& t,
                                   const unsigned char* pairs, unsigned d) {
  unsigned complete = 0;
  while (complete < t.field_count && t.fields[complete].end + 1u < d) ++complete;
  if (complete == 0 || !t.has_address) return 0;
  line_progress& line = cv.state.line;
  line.after_carriage_return = false;
  line.line_open = true;
  take_address(cv.state, template_address(t.fields[0].end, t.address_kept, pairs));
  line.phase = line_phase::between_values;
  std::size_t values = 0;
  for (unsigned i = 1; i < complete; ++i) values += t.fields[i].valid ? 1 : 0;
  cv.out += values;
  place_bytes(cv, values);
  line.bad_fields = complete - 1 - values;
  line.bad_then_blank = complete > 1 && !t.fields[complete - 1].valid;
  return t.fields[complete - 1].end + 2u;
}

}  // namespace vordax32

#endif  // VORDAX32_BLOCK_LINE_TEMPLATE_H_
