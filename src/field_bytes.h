// SPDX-License-Identifier: MIT
// The bytes of a block's value fields, stored one field at a time, where the
// path has no byte shuffle to gather them with (see vector_avx2.h for one
// that has).
#ifndef VORDAX32_FIELD_BYTES_H_
#define VORDAX32_FIELD_BYTES_H_

#include <cstddef>
#include <cstdint>

#include "bit_masks.h"
#include "block_classifier.h"
#include "compiler.h"

namespace vordax32 {

// Room for the bytes of one block: at most one a field, 32, and what a store
// of them writes past them (at most seven bytes; see each store).
inline constexpr std::size_t block_room = block_size / 2 + 7;

// Stores the byte of every field that ends at a bit of `ends`, in order, and
// returns the position after them. Eight fields a step, so that the loop runs
// about as often for every block of a shape: past the last end, lowest()
// gives 64, whose pair is stored beyond the fields and then overwritten or
// never counted; so up to seven bytes past them are written.
VORDAX32_FORCE_INLINE unsigned char* store_field_bytes_scalar(const classified_block& block,
                                                              std::uint64_t ends,
                                                              unsigned char* out) {
  unsigned char* const end = out + bit_count(ends);
  for (; ends != 0; out += 8) {
    for (int i = 0; i < 8; ++i) {
      out[i] = block.pairs[lowest(ends)];
      ends &= ends - 1;
    }
  }
  return end;
}

}  // namespace vordax32

#endif  // VORDAX32_FIELD_BYTES_H_
