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
// This file learns a template from a classified line and settles a line that
// breaks one part-way; template_tier.h checks and converts the lines.
#ifndef VORDAX32_LINE_TEMPLATES_H_
#define VORDAX32_LINE_TEMPLATES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bit_masks.h"
#include "block_classifier.h"
#include "compiler.h"
#include "line_state.h"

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

// What the template tier keeps from line to line within a batch: the line
// template; the segment template, for lines too long for one; how well they
// have fared; and the digit pairs of the text being checked. A template that
// nothing after the text it was learned from fits is wasted. After a few line
// templates wasted in a row the tier rests for a number of lines that doubles
// each time (the listing keeps no layout), and the block path alone converts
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

namespace template_learning {

// The masks of consecutive classified windows, each run on over all of them.
struct run_masks {
  window_bits digits;
  window_bits blanks;
  window_bits line_end_chars;  // line feeds, carriage returns
  window_bits carriage_returns;
  window_bits fields;      // the characters of fields
  window_bits non_digits;  // of fields, that are no digits
  window_bits stops;       // NULs and 0x1A
};

inline run_masks masks_of_windows(const classified_block* windows, unsigned count) {
  run_masks r{};
  for (unsigned w = 0; w < count; ++w) {
    const class_masks& m = windows[w].masks;
    r.digits[w] = m.digits;
    r.blanks[w] = m.blanks;
    r.line_end_chars[w] = m.line_feeds | m.carriage_returns;
    r.carriage_returns[w] = m.carriage_returns;
    r.fields[w] = ~(m.blanks | m.line_feeds | m.carriage_returns | m.nuls);
    r.non_digits[w] = r.fields[w] & ~m.digits;
    r.stops[w] = m.nuls | m.ends_of_data;
  }
  return r;
}

// The shuffles of the AVX2 gather, from the template's value ends.
inline void plan_gathers(line_template& t);

// The template's characters, and its masks and gathers from them, for the
// `length` characters at `text` that `windows` classify.
inline void take_characters(line_template& t, const classified_block* windows,
                            const unsigned char* text, unsigned length) {
  std::memcpy(t.characters.data(), text, length);
  std::memset(t.characters.data() + length, 0, t.characters.size() - length);
  t.digits = {};
  t.same = {};
  for (unsigned i = 0; i < length; ++i) {
    if ((windows[i / 64].masks.digits >> (i % 64) & 1) != 0) {
      set_bit(t.digits, i);
    } else {
      set_bit(t.same, i);
    }
  }
  plan_gathers(t);
  t.length = length;
}

// The shuffles of the AVX2 gather, from the template's value ends.
inline void plan_gathers(line_template& t) {
  std::size_t value = 0;
  for (unsigned group = 0; group < t.gathers.size(); ++group) {
    t.values_before[group] = static_cast<std::uint16_t>(value);
    t.gathers[group].fill(0x80);
    for (unsigned n = 0; value < t.value_count && t.value_ends[value] < 16 * (group + 1); ++n) {
      t.gathers[group][n] = static_cast<unsigned char>(t.value_ends[value++] - 16 * group);
    }
  }
}

}  // namespace template_learning

// Learns the layout of the line at `text`, which the `count` classified
// windows (at most template_windows) classify. Returns false, and leaves `t`
// with no template, when the line cannot be one: its line end is not within
// the windows (or may go on past them), or it holds a NUL or a 0x1A. (So a
// line that fits a template holds no 0x1A either, which would end the
// listing inside it.)
inline bool learn_template(line_template& t, const classified_block* windows, unsigned count,
                           const unsigned char* text) {
  t.length = 0;
  const template_learning::run_masks masks = template_learning::masks_of_windows(windows, count);
  const unsigned available = count * 64;
  const unsigned line_end = next_bit(masks.line_end_chars, 0, available);
  if (line_end == 0 || line_end == available) return false;
  if (next_bit(masks.stops, 0, line_end) < line_end) return false;
  // The line end: a line feed; or carriage returns and the line feed after them.
  unsigned length = line_end + 1;
  if (bit_of(masks.carriage_returns, line_end)) {
    while (length < available && bit_of(masks.carriage_returns, length)) ++length;
    if (length == available) return false;  // the next window may go on with it
    if (bit_of(masks.line_end_chars, length)) ++length;
  }

  t.line_end = line_end;
  t.ends_with_carriage_return = bit_of(masks.carriage_returns, length - 1);
  t.value_count = 0;
  t.bad_fields = 0;
  t.field_count = 0;
  for (unsigned first = next_bit(masks.fields, 0, line_end); first < line_end;) {
    unsigned end = first;
    while (end + 1 < line_end && bit_of(masks.fields, end + 1)) ++end;
    const bool valid = next_bit(masks.non_digits, first, end + 1) > end;
    if (t.field_count > 0) {
      if (valid) {
        t.value_ends[t.value_count++] = static_cast<std::uint16_t>(end);
      } else {
        ++t.bad_fields;
      }
    }
    t.fields[t.field_count++] =
        template_field{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(end), valid};
    first = next_bit(masks.fields, end + 1, line_end);
  }
  t.has_address = t.field_count > 0 && t.fields[0].valid;
  if (!t.has_address) {
    t.value_count = 0;
    t.bad_fields = 0;
  } else {
    const template_field& last = t.fields[t.field_count - 1];
    if (t.field_count > 1 && !last.valid && last.end + 1u < line_end) {
      ++t.bad_fields;  // a bad last field, then blanks
    }
    // The address's last eight digits are pairs[end], pairs[end - 2],
    // pairs[end - 4] and pairs[end - 6], as far as they are the field's.
    const unsigned more_pairs = (t.fields[0].end - t.fields[0].first) / 2u;
    t.address_kept =
        more_pairs >= 3 ? ~std::uint32_t{0} : (std::uint32_t{1} << (8 * (more_pairs + 1))) - 1;
  }

  template_learning::take_characters(t, windows, text, length);
  return true;
}

// The longest segment of a line (see learn_segment).
inline constexpr unsigned max_segment_length = 3 * block_size;

// Learns a segment template from the text at `text`, inside a line, where a
// field starts and the `count` classified windows (at most template_windows)
// classify: the fields and blanks from there on, when they repeat with some
// period (one field and its blanks, or a few) and are all valid values, for
// as many whole periods as fit in max_segment_length. The segment ends with a
// blank, so that every field in it is whole; it holds no line end. Returns
// false, with no template, when the text there is not so.
inline bool learn_segment(line_template& t, const classified_block* windows, unsigned count,
                          const unsigned char* text) {
  t.length = 0;
  const template_learning::run_masks masks = template_learning::masks_of_windows(windows, count);
  window_bits field_starts{};
  for (unsigned w = 0; w < count; ++w) {
    const std::uint64_t before = w == 0 ? 0 : masks.digits[w - 1] >> 63;
    field_starts[w] = masks.digits[w] & ~(masks.digits[w] << 1 | before);
  }
  const unsigned available = std::min(count * 64, max_segment_length + 1);
  // Only digits and blanks, from a field's start on.
  unsigned plain = 0;
  while (plain < available && (bit_of(masks.digits, plain) || bit_of(masks.blanks, plain))) ++plain;
  if (plain < available || !bit_of(field_starts, 0)) return false;
  constexpr unsigned fields_a_period = 8;  // at the most
  unsigned start = 0;
  for (unsigned fields = 1; fields <= fields_a_period; ++fields) {
    start = next_bit(field_starts, start + 1, available);
    if (start == available) return false;
    const unsigned period = start;
    const unsigned length = max_segment_length / period * period;
    if (length == 0) return false;
    // Every character as the one a period before it: the same where it is
    // no digit, a digit where it is one; and a blank at the end.
    bool repeats = !bit_of(masks.digits, length - 1);
    for (unsigned i = period; repeats && i < length; ++i) {
      const bool digit = bit_of(masks.digits, i);
      repeats = digit == bit_of(masks.digits, i - period) && (digit || text[i] == text[i - period]);
    }
    if (!repeats) continue;
    t.line_end = length;
    t.has_address = false;
    t.ends_with_carriage_return = false;
    t.bad_fields = 0;
    t.field_count = 0;
    t.value_count = 0;
    for (unsigned first = 0; first < length; first = next_bit(field_starts, first + 1, length)) {
      unsigned end = first;
      while (bit_of(masks.digits, end + 1)) ++end;
      t.value_ends[t.value_count++] = static_cast<std::uint16_t>(end);
    }
    template_learning::take_characters(t, windows, text, length);
    return true;
  }
  return false;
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

#endif  // VORDAX32_LINE_TEMPLATES_H_
