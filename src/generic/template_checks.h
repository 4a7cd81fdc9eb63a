// SPDX-License-Identifier: MIT
// A line checked against a template (tier/line_template.h) a vector at a
// time: each of its characters must be the template's where the template
// says `exact`, and a digit where it says `digits`; what the two miss is
// gathered over the line's vectors, and the line fits when nothing is
// missed. The check that converts also finds the line's digit pairs on the
// way and stores its values from them, so that a line that fits takes one
// pass and one branch.
// Part of the generic stage: compiled once for each path, inside its namespace
// (see generic/path_contract.h).

#ifndef VORDAX32_PATH
#error "the generic stage is compiled inside a path: include a path's begin header first"
#endif

// Cuts the template `c` into the path's vectors: as many as reach its last
// digit; the characters after them are checked one at a time.
inline void cut_into_vectors(checked_template& c) {
  const line_template& t = c.layout;
  // (From the end: the line end, and a few blanks, follow the last digit.)
  unsigned digits_end = t.length;
  while (digits_end > 0 && t.digits[digits_end - 1] == 0) --digits_end;
  c.vectors = std::max(1u, static_cast<unsigned>((digits_end + vector_width - 1) / vector_width));
  c.tail_start = c.vectors * static_cast<unsigned>(vector_width);
  c.reach = std::max(c.tail_start, t.length);
  c.blocks = std::max(
      1u, (t.length + static_cast<unsigned>(block_size) - 1) / static_cast<unsigned>(block_size));
}

// What a check reads of a template, taken into locals once for a run of
// lines: the stores of the bytes could alias the template's members, and
// would have them loaded again after each line.
struct template_view {
  const line_template* layout;
  const unsigned char* characters;
  const unsigned char* exact;
  const unsigned char* digits;
  unsigned vectors;
  unsigned tail_start;
  unsigned length;
  unsigned address_end;
};

VORDAX32_FORCE_INLINE template_view view_of(const checked_template& c) {
  return template_view{.layout = &c.layout,
                       .characters = c.layout.characters.data(),
                       .exact = c.layout.exact.data(),
                       .digits = c.layout.digits.data(),
                       .vectors = c.vectors,
                       .tail_start = c.tail_start,
                       .length = c.layout.length,
                       .address_end = c.layout.address_end};
}

// Whether the characters of the line at `line` after the vectors are the
// template's: there the template holds no digit.
VORDAX32_FORCE_INLINE bool tail_fits(const template_view& t, const unsigned char* line) {
  bool same = true;
  for (unsigned i = t.tail_start; i < t.length; ++i) same &= line[i] == t.characters[i];
  return same;
}

// Calls `check(v)` for each vector v of the template: unrolled for at most
// `most_vectors` vectors, whose count is then known to be no greater, or in a
// loop for 0.
// In the loop, `missed()` is asked every few vectors whether the line has
// missed the template already: a long template's check of a line that
// differs early then costs little more than a short one's.
template <unsigned most_vectors, typename checker, typename missing>
VORDAX32_FORCE_INLINE void for_each_vector(const template_view& t, const checker& check,
                                           const missing& missed) {
  if constexpr (most_vectors != 0) {
    [&]<unsigned... v>(std::integer_sequence<unsigned, v...>) VORDAX32_FORCE_INLINE_LAMBDA {
      ((v == 0 || v < t.vectors ? check(v) : void()), ...);
    }
    (std::make_integer_sequence<unsigned, most_vectors>());
  } else {
    constexpr unsigned vectors_a_look = 4;
    for (unsigned v = 0; v < t.vectors; ++v) {
      check(v);
      if (v % vectors_a_look == vectors_a_look - 1 && missed()) return;
    }
  }
}

// What the characters of vector v of the line fail of the template: lanes
// that are not 0 where a character is not the template's, or no digit where
// the template wants one. `digit_lanes` is in_class<class_digit>(chars).
VORDAX32_FORCE_INLINE byte_vector misses(const template_view& t, std::size_t at, byte_vector chars,
                                         byte_vector digit_lanes) {
  const byte_vector other = bit_and(bit_xor(chars, load<byte_vector>(t.characters + at)),
                                    load<byte_vector>(t.exact + at));
  return bit_or(other, bit_and_not(load<byte_vector>(t.digits + at), digit_lanes));
}

// Checks the line at `line` against the template in one pass, a vector at a
// time, and stores its digit pairs (into `pairs`) and the values at the
// template's positions (from `out` on; see store_line_values). Returns
// whether every character fits, with the line's address, as the template
// places it, in `address`. `most_vectors` as for for_each_vector.
template <unsigned most_vectors>
VORDAX32_FORCE_INLINE bool fits_whole(const template_view& t, const unsigned char* line,
                                      unsigned char* pairs, unsigned char* out,
                                      std::uint32_t& address) {
  byte_vector missed = splat<byte_vector>(0);
  byte_vector values_before = missed;
  byte_vector first_pairs = missed;
  for_each_vector<most_vectors>(
      t,
      [&](unsigned v) VORDAX32_FORCE_INLINE_LAMBDA {
        const std::size_t at = v * vector_width;
        const byte_vector chars = load<byte_vector>(line + at);
        const byte_vector digit_lanes = in_class<class_digit>(chars);
        missed = bit_or(missed, misses(t, at, chars, digit_lanes));
        const byte_vector values = digit_values(chars, digit_lanes);
        const byte_vector digit_pairs = pair_values(values, values_before);
        values_before = values;
        if (v == 0) first_pairs = digit_pairs;
        store_line_values(digit_pairs, v, *t.layout, pairs, out);
      },
      [&]() VORDAX32_FORCE_INLINE_LAMBDA { return !none(missed); });
  address = t.address_end < 8 ? line_address(first_pairs, *t.layout)
                              : template_address(t.address_end, pairs);
  return none(missed) && (t.tail_start >= t.length || tail_fits(t, line));
}

// The first character of the line at `line` that does not fit the template,
// or its length when every one does.
inline unsigned first_difference(const template_view& t, const unsigned char* line) {
  for (unsigned v = 0; v < t.vectors; ++v) {
    const std::size_t at = v * vector_width;
    const byte_vector chars = load<byte_vector>(line + at);
    const std::uint64_t differ =
        bit_mask(nonzero_lanes(misses(t, at, chars, in_class<class_digit>(chars))));
    if (differ != 0) return static_cast<unsigned>(at) + lowest(differ);
  }
  for (unsigned i = t.tail_start; i < t.length; ++i) {
    if (line[i] != t.characters[i]) return i;
  }
  return t.length;
}

// Whether a line that does not fit the template whole has ended all the
// same, at a carriage return where the template's line end starts with one:
// then it fits up to `d`, past the carriage return.
VORDAX32_FORCE_INLINE bool ends_early(const template_view& t, const unsigned char* line,
                                      unsigned& d) {
  const unsigned fields_end = t.layout->fields_end;
  if (t.characters[fields_end] != '\r' || line[fields_end] != '\r') return false;
  d = first_difference(t, line);
  return d > fields_end;
}

// Whether the characters of the line at `at` that tell most layouts apart,
// its first separator and its line end, are the template's.
VORDAX32_FORCE_INLINE bool first_characters_fit(const template_view& t, const unsigned char* at) {
  const unsigned fields_end = t.layout->fields_end;
  return at[fields_end] == t.characters[fields_end] &&
         at[t.address_end + 1] == t.characters[t.address_end + 1];
}

// The room that a line (or segment) that fits `c` needs for its values: the
// values, and what their stores write past them.
VORDAX32_FORCE_INLINE std::size_t room_needed(const checked_template& c) {
  return c.layout.value_count + template_store_overrun;
}
