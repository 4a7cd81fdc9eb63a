// SPDX-License-Identifier: MIT
// Learning a template: the layout of a line, or the repeating fields of a long
// line's segment, from its classified blocks.
#ifndef VORDAX32_BLOCK_TEMPLATE_LEARNING_H_
#define VORDAX32_BLOCK_TEMPLATE_LEARNING_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block/bit_masks.h"
#include "block/classified_block.h"
#include "block/line_template.h"

namespace vordax32 {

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
    t.fields[t.field_count++] = template_field{.first = static_cast<std::uint16_t>(first),
                                               .end = static_cast<std::uint16_t>(end),
                                               .valid = valid};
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

}  // namespace vordax32

#endif  // VORDAX32_BLOCK_TEMPLATE_LEARNING_H_
