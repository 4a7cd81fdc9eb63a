// SPDX-License-Identifier: MIT
// Learning a template: the layout of a line, or the repeating fields of a long
// line's segment, from its classified blocks. Everything is read off the
// blocks' class masks, a field or a group of eight characters a step; the
// generic stage classifies only the blocks that the line needs.
#ifndef VORDAX32_TIER_TEMPLATE_LEARNING_H_
#define VORDAX32_TIER_TEMPLATE_LEARNING_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block/bit_masks.h"
#include "block/classified_block.h"
#include "compiler.h"
#include "tier/line_template.h"

namespace vordax32 {

namespace template_learning {

// The masks of consecutive classified blocks, each run on over all of them.
struct line_masks {
  line_bits digits;
  line_bits line_end_chars;  // line feeds, carriage returns
  line_bits carriage_returns;
  line_bits gaps;        // blanks, line end characters, NULs: what parts fields
  line_bits fields;      // every other character: a field is a run of them
  line_bits non_digits;  // of fields, the characters that are no digits
  line_bits stops;       // NULs and 0x1A
};

inline line_masks masks_of_blocks(const classified_block* blocks, unsigned count) {
  line_masks r{};
  for (unsigned b = 0; b < count; ++b) {
    const class_masks& m = blocks[b].masks;
    r.digits[b] = m.digits;
    r.line_end_chars[b] = m.line_feeds | m.carriage_returns;
    r.carriage_returns[b] = m.carriage_returns;
    r.gaps[b] = m.blanks | m.line_feeds | m.carriage_returns | m.nuls;
    r.fields[b] = ~r.gaps[b];
    r.non_digits[b] = r.fields[b] & ~m.digits;
    r.stops[b] = m.nuls | m.ends_of_data;
  }
  return r;
}

// For each 8-bit mask, its bits as the bytes of a word in memory order:
// byte i of the word's representation is 0xFF for a set bit i.
inline constexpr auto bytes_of_bits = [] {
  std::array<std::uint64_t, 256> words{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    std::array<unsigned char, 8> bytes{};
    for (unsigned i = 0; i < 8; ++i) bytes[i] = (bits >> i & 1) != 0 ? 0xFF : 0;
    words[bits] = std::bit_cast<std::uint64_t>(bytes);
  }
  return words;
}();

// Calls `field(first, end)` for each field before `line_end`, in order: the
// starts and ends of the runs of field characters, a block's at a time.
template <typename visitor>
inline void for_each_field(const line_masks& m, unsigned line_end, const visitor& field) {
  const unsigned count = (line_end + 63) / 64;
  std::uint64_t carry = 0;  // the last character of the block before is a field's
  unsigned first = 0;
  for (unsigned b = 0; b < count; ++b) {
    const std::uint64_t in_line = bits_below(line_end - 64 * b);
    const std::uint64_t fields = m.fields[b] & in_line;
    const std::uint64_t next = b + 1 < count ? m.fields[b + 1] & 1 : 0;
    std::uint64_t starts = fields & ~(fields << 1 | carry);
    std::uint64_t ends = fields & ~(fields >> 1 | next << 63);
    while (starts != 0 || ends != 0) {
      // A field that starts before this block's first end began in a block before.
      if (starts != 0 && (ends == 0 || lowest(starts) <= lowest(ends))) {
        first = 64 * b + lowest(starts);
        starts &= starts - 1;
      }
      if (ends == 0) break;
      field(first, 64 * b + lowest(ends));
      ends &= ends - 1;
    }
    carry = fields >> 63;
  }
}

// Whether any bit from `first` to `last`, both included, is set.
inline bool any_between(const line_bits& bits, unsigned first, unsigned last) {
  if (first / 64 == last / 64) {
    return (bits[first / 64] & bits_between(first % 64, last % 64)) != 0;
  }
  return next_bit(bits, first, last + 1) <= last;
}

// The template's characters and the masks that say how a line must match
// them, for the `length` characters at `text` whose digits `digits` gives:
// eight characters a step, from each group's eight bits of `digits`. Past
// the length, the masks are cleared as far as any path's check reads (the
// length rounded up to a block); `characters` is not read there.
inline void take_characters(line_template& t, const line_bits& digits, const unsigned char* text,
                            unsigned length) {
  std::memcpy(t.characters.data(), text, length);
  const unsigned read = (length + block_size - 1) / block_size * block_size;
  constexpr std::uint64_t bit_7 = std::uint64_t{0x8080808080808080u};
  for (unsigned group = 0; group * 8 < read; ++group) {
    const std::uint64_t digit_bytes = bytes_of_bits[digits[group / 8] >> (group % 8 * 8) & 0xFF];
    const unsigned in_line = group * 8 < length ? std::min(8u, length - group * 8) : 0;
    const std::uint64_t line_bytes = bytes_of_bits[(1u << in_line) - 1];
    const std::uint64_t exact = ~digit_bytes & line_bytes;
    const std::uint64_t required = digit_bytes & line_bytes & bit_7;
    const std::size_t at = std::size_t{group} * 8;
    std::memcpy(t.exact.data() + at, &exact, sizeof exact);
    std::memcpy(t.digits.data() + at, &required, sizeof required);
  }
  t.length = length;
}

// The `length` characters at `text` with every digit that `digits` gives
// made '0', into `normal`: text whose digits stand for each other.
inline void take_normal_form(std::uint8_t* normal, const line_bits& digits,
                             const unsigned char* text, unsigned length) {
  std::memcpy(normal, text, length);
  constexpr std::uint64_t zeros = std::uint64_t{0x3030303030303030u};
  for (unsigned group = 0; group * 8 + 8 <= length; ++group) {
    const std::uint64_t digit_bytes = bytes_of_bits[digits[group / 8] >> (group % 8 * 8) & 0xFF];
    const std::size_t at = std::size_t{group} * 8;
    std::uint64_t word = 0;
    std::memcpy(&word, normal + at, sizeof word);
    word = (word & ~digit_bytes) | (zeros & digit_bytes);
    std::memcpy(normal + at, &word, sizeof word);
  }
  for (unsigned i = length / 8 * 8; i < length; ++i) {
    if (bit_of(digits, i)) normal[i] = '0';
  }
}

// The shuffles of the gather, from the template's value ends, for the groups
// of sixteen characters that a check of the template reaches (its length,
// rounded up to whole blocks).
inline void plan_gathers(line_template& t) {
  const unsigned groups =
      std::min<unsigned>((t.length + block_size - 1) / block_size * (block_size / 16),
                         static_cast<unsigned>(t.gathers.size()));
  std::size_t value = 0;
  for (unsigned group = 0; group < groups; ++group) {
    t.values_before[group] = static_cast<std::uint16_t>(value);
    std::memset(t.gathers[group].data(), 0x80, t.gathers[group].size());
    for (unsigned n = 0; value < t.value_count && t.value_ends[value] < 16 * (group + 1); ++n) {
      t.gathers[group][n] = static_cast<unsigned char>(t.value_ends[value++] - 16 * group);
    }
  }
}

}  // namespace template_learning

// Where the line at the start of `count` classified blocks ends, and its
// length with its whole line end: a line feed, or carriage returns and the
// line feed right after them. `length` is 0 when the blocks do not show it
// (the line end is not in them, or a carriage return ends them, which the
// next block may go on with).
struct line_extent {
  unsigned line_end;
  unsigned length;
};
inline line_extent extent_of_line(const template_learning::line_masks& m, unsigned count) {
  const unsigned available = count * static_cast<unsigned>(block_size);
  const unsigned line_end = next_bit(m.line_end_chars, 0, available);
  if (line_end == available) return {.line_end = line_end, .length = 0};
  unsigned length = line_end + 1;
  if (bit_of(m.carriage_returns, line_end)) {
    while (length < available && bit_of(m.carriage_returns, length)) ++length;
    if (length == available) return {.line_end = line_end, .length = 0};
    if (bit_of(m.line_end_chars, length)) ++length;
  }
  return {.line_end = line_end, .length = length};
}

// Learns the layout of the line at `text`, which the `count` classified
// blocks (at most template_blocks) classify. Returns false, and leaves `t` as
// it was, when the line cannot be one: its line end is not within the
// blocks, it holds a NUL or a 0x1A (so a line that fits a template holds no
// 0x1A either, which would end the listing inside it), or its first field is
// no valid address (such a line is skipped, and breaks no template).
inline bool learn_template(line_template& t, const classified_block* blocks, unsigned count,
                           const unsigned char* text) {
  const template_learning::line_masks masks = template_learning::masks_of_blocks(blocks, count);
  const line_extent extent = extent_of_line(masks, count);
  const unsigned line_end = extent.line_end;
  if (extent.length == 0 || next_bit(masks.stops, 0, line_end) < line_end) return false;
  const unsigned address_first = next_bit(masks.fields, 0, line_end);
  if (address_first == line_end) return false;
  const unsigned address_end = next_bit(masks.gaps, address_first, line_end) - 1;
  if (next_bit(masks.non_digits, address_first, address_end + 1) <= address_end) return false;

  t.fields_end = line_end;
  t.ends_with_carriage_return = bit_of(masks.carriage_returns, extent.length - 1);
  t.address_end = address_end;
  t.address_gather.fill(0x80);
  for (unsigned i = 0; i < 4 && 2 * i <= address_end; ++i) {
    t.address_gather[i] = static_cast<unsigned char>(address_end - 2 * i);
  }
  t.value_count = 0;
  t.bad_fields = 0;
  bool address = true;
  bool last_valid = true;  // of the line's last field
  unsigned last_end = 0;
  template_learning::for_each_field(masks, line_end, [&](unsigned first, unsigned end) {
    const bool valid = !template_learning::any_between(masks.non_digits, first, end);
    if (!address) {
      if (valid) {
        t.value_ends[t.value_count++] = static_cast<std::uint16_t>(end);
      } else {
        ++t.bad_fields;
      }
    }
    address = false;
    last_valid = valid;
    last_end = end;
  });
  if (t.value_count + t.bad_fields > 0 && !last_valid && last_end + 1u < line_end) {
    ++t.bad_fields;  // a bad last field, then blanks
  }
  template_learning::take_characters(t, masks.digits, text, extent.length);
  template_learning::plan_gathers(t);
  return true;
}

// The longest segment of a line (see learn_segment).
inline constexpr unsigned max_segment_length = 3 * block_size;

// Learns a segment template from the text at `text`, inside a line, where a
// field starts and the `count` classified blocks (at most template_blocks)
// classify: the fields and blanks from there on, when they repeat with some
// period (one field and its blanks, or a few) and are all valid values, for
// as many whole periods as fit in max_segment_length. The segment ends with a
// blank, so that every field in it is whole; it holds no line end. Returns
// false, with no template, when the text there is not so.
inline bool learn_segment(line_template& t, const classified_block* blocks, unsigned count,
                          const unsigned char* text) {
  const template_learning::line_masks masks = template_learning::masks_of_blocks(blocks, count);
  line_bits plain{};  // digits and blanks alone
  line_bits field_starts{};
  for (unsigned b = 0; b < count; ++b) {
    const std::uint64_t before = b == 0 ? 0 : masks.digits[b - 1] >> 63;
    field_starts[b] = masks.digits[b] & ~(masks.digits[b] << 1 | before);
    plain[b] = ~(masks.digits[b] | blocks[b].masks.blanks);
  }
  const unsigned available = std::min(count * 64, max_segment_length + 1);
  if (next_bit(plain, 0, available) < available || !bit_of(field_starts, 0)) return false;
  std::array<std::uint8_t, max_segment_length + 1> normal{};
  template_learning::take_normal_form(normal.data(), masks.digits, text, available);
  constexpr unsigned fields_a_period = 8;  // at the most
  unsigned period = 0;
  for (unsigned fields = 1; fields <= fields_a_period; ++fields) {
    period = next_bit(field_starts, period + 1, available);
    if (period == available) break;
    const unsigned length = max_segment_length / period * period;
    if (length == 0) break;
    // Every character as the one a period before it, digits standing for
    // each other; and a blank at the end.
    if (bit_of(masks.digits, length - 1) ||
        std::memcmp(normal.data() + period, normal.data(), length - period) != 0) {
      continue;
    }
    t.fields_end = length;
    t.ends_with_carriage_return = false;
    t.bad_fields = 0;
    t.value_count = 0;
    t.address_end = 0;
    for (unsigned first = 0; first < length; first = next_bit(field_starts, first + 1, length)) {
      const unsigned end = next_bit(masks.gaps, first, length) - 1;
      t.value_ends[t.value_count++] = static_cast<std::uint16_t>(end);
    }
    template_learning::take_characters(t, masks.digits, text, length);
    template_learning::plan_gathers(t);
    return true;
  }
  return false;
}

}  // namespace vordax32

#endif  // VORDAX32_TIER_TEMPLATE_LEARNING_H_
