// SPDX-License-Identifier: MIT
// The AVX2 path's stores of value bytes, which gather them with a byte
// shuffle (SSSE3's, which every processor with AVX2 has): the other paths
// store them one at a time (generic/field_byte_stores.h).
#ifndef VORDAX32_X86_AVX2_GATHERS_H_
#define VORDAX32_X86_AVX2_GATHERS_H_

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "block/classified_block.h"
#include "block/conversion_paths.h"
#include "block/line_template.h"
#include "compiler.h"

namespace vordax32::x86::avx2_stores {

// For each 8-bit mask, the shuffle that gathers the bytes at its set bits, in
// order, to the front: of the first eight bytes of a vector (in
// gather_shuffles[0]), or of the second eight (in [1]).
inline constexpr auto gather_shuffles = [] {
  std::array<std::array<std::array<unsigned char, 8>, 256>, 2> shuffles{};
  for (unsigned half = 0; half < 2; ++half) {
    for (unsigned mask = 0; mask < 256; ++mask) {
      unsigned n = 0;
      for (unsigned bit = 0; bit < 8; ++bit) {
        if ((mask >> bit & 1) != 0)
          shuffles[half][mask][n++] = static_cast<unsigned char>(8 * half + bit);
      }
      while (n < 8) shuffles[half][mask][n++] = 0x80;  // a shuffle index that gives 0
    }
  }
  return shuffles;
}();

// Stores the byte of every field that ends at a bit of `ends`, in order, and
// returns the position after them, with one shuffle for every sixteen
// characters, whatever they hold: no branch depends on where the fields fall.
// The shuffle gathers the bytes of each half to the front of that half; the
// halves are then stored one after the other, eight bytes each. So up to
// seven bytes past the fields are written: the last half starts after at
// most 28 fields (the characters before a block's last eight hold no more
// field ends than that), and 28 + 8 fits in block_room.
VORDAX32_AVX2_FUNCTION unsigned char* store_field_bytes(const classified_block& block,
                                                        std::uint64_t ends, unsigned char* out) {
  static_assert(28 + 8 <= block_room);
  for (std::size_t group = 0; group < block_size / 16; ++group) {
    const unsigned low = static_cast<unsigned>(ends >> (16 * group)) & 0xFFu;
    const unsigned high = static_cast<unsigned>(ends >> (16 * group + 8)) & 0xFFu;
    const __m128i pairs =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.pairs + 16 * group));
    const __m128 shuffle = _mm_loadh_pi(
        _mm_castsi128_ps(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(gather_shuffles[0][low].data()))),
        reinterpret_cast<const __m64*>(gather_shuffles[1][high].data()));
    const __m128i gathered = _mm_shuffle_epi8(pairs, _mm_castps_si128(shuffle));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), gathered);
    out += std::popcount(low);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out), _mm_castsi128_ps(gathered));
    out += std::popcount(high);
  }
  return out;
}

// Stores the values of a line that fits the template `t`, from its digit
// `pairs`, from `out` on: each of its `groups` of sixteen pairs gathered by
// its planned shuffle and stored after the values before it. Writes up to
// sixteen bytes past them.
VORDAX32_AVX2_FUNCTION void store_template_values(const line_template& t, unsigned groups,
                                                  const unsigned char* pairs, unsigned char* out) {
  for (std::size_t group = 0; group < groups; ++group) {
    const __m128i gathered = _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 16 * group)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.gathers[group].data())));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t.values_before[group]), gathered);
  }
}

// What the two stores above write past the bytes they store.
inline constexpr std::size_t field_store_overrun = 7;
inline constexpr std::size_t template_store_overrun = 16;

}  // namespace vordax32::x86::avx2_stores

#endif  // VORDAX32_X86_AVX2_GATHERS_H_
