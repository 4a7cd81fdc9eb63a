// SPDX-License-Identifier: MIT
// The bytes of a block's value fields, and of a line's that fits a template,
// stored one field at a time, for the paths that have no byte shuffle to
// gather them with (x86/avx2_gathers.h has the AVX2 path's). Included by the
// begin header of such a path, inside its namespace, so it has no include
// guard.

#ifndef VORDAX32_PATH
#error "the generic stage is compiled inside a path: include a path's begin header first"
#endif

// Stores the byte of every field that ends at a bit of `ends`, in order, and
// returns the position after them. Eight fields a step, so that the loop runs
// about as often for every block of a shape: past the last end, lowest()
// gives 64, whose pair is stored beyond the fields and then overwritten or
// never counted; so up to seven bytes past them are written (block_room).
VORDAX32_FORCE_INLINE unsigned char* store_field_bytes(const classified_block& block,
                                                       std::uint64_t ends, unsigned char* out) {
  unsigned char* const end = out + bit_count(ends);
  for (; ends != 0; out += 8) {
    for (int i = 0; i < 8; ++i) {
      out[i] = block.pairs[lowest(ends)];
      ends &= ends - 1;
    }
  }
  return end;
}

// A line (or segment) checked against the template `t`, a vector at a time:
// keeps vector v's digit pairs in `pairs`, from which finish_line_values
// stores the values once the line is known to fit.
VORDAX32_FORCE_INLINE void store_line_values(byte_vector digit_pairs, unsigned v,
                                             const line_template& /*t*/, unsigned char* pairs,
                                             unsigned char* /*out*/) {
  store(digit_pairs, pairs + v * vector_width);
}

// Stores the first `count` values of a line that fits the template `t` (as
// far as they go), from its digit `pairs`, from `out` on. Writes nothing
// past them.
VORDAX32_FORCE_INLINE void finish_first_values(const line_template& t, const unsigned char* pairs,
                                               unsigned char* out, std::size_t count) {
  // (In locals: a byte stored could otherwise be the template's, for all the
  // compiler knows, and have it loaded again.)
  const std::uint16_t* const ends = t.value_ends.data();
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {  // four a step: the loop costs as much as a store
    out[i] = pairs[ends[i]];
    out[i + 1] = pairs[ends[i + 1]];
    out[i + 2] = pairs[ends[i + 2]];
    out[i + 3] = pairs[ends[i + 3]];
  }
  for (; i < count; ++i) out[i] = pairs[ends[i]];
}

// Stores the values of a line that fits the template `t`, from its digit
// `pairs`, from `out` on. Writes nothing past them.
VORDAX32_FORCE_INLINE void finish_line_values(const line_template& t, const unsigned char* pairs,
                                              unsigned char* out) {
  finish_first_values(t, pairs, out, t.value_count);
}

// The address of a line that fits the template `t`, whose address ends
// within its first eight characters, from the digit pairs of its first
// vector.
VORDAX32_FORCE_INLINE std::uint32_t line_address(byte_vector first_pairs, const line_template& t) {
  return address_from_first_lanes(first_lanes(first_pairs), t.address_end);
}

// What the stores above write past the bytes they store.
inline constexpr std::size_t field_store_overrun = 7;
inline constexpr std::size_t template_store_overrun = 0;
