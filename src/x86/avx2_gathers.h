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
#include "block/path_interface.h"
#include "compiler.h"
#include "tier/line_template.h"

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

// The number of set bits of each 8-bit mask: read from the table, the count
// takes one instruction, where a population count takes a second one to
// clear its output first (against a false dependency on it, on some
// processors).
inline constexpr auto bits_set = [] {
  std::array<unsigned char, 256> counts{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    counts[mask] = static_cast<unsigned char>(std::popcount(mask));
  }
  return counts;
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
    out += bits_set[low];
    _mm_storeh_pi(reinterpret_cast<__m64*>(out), _mm_castsi128_ps(gathered));
    out += bits_set[high];
  }
  return out;
}

// A line (or segment) checked against the template `t`, a vector at a time:
// stores the values of vector v's 32 characters from their digit pairs, each
// half's gathered by its planned shuffle and stored after the values before
// it, and keeps the pairs in `pairs` for a line that breaks the template.
// Writes up to sixteen bytes past the values. (Each store may write over the
// garbage after the one before it, never over its values.)
VORDAX32_AVX2_FUNCTION void store_line_values(__m256i digit_pairs, unsigned v,
                                              const line_template& t, unsigned char* pairs,
                                              unsigned char* out) {
  const std::size_t group = std::size_t{2} * v;  // the first of its two groups of sixteen
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + 16 * group), digit_pairs);
  const __m256i gathered = _mm256_shuffle_epi8(
      digit_pairs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.gathers[group].data())));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t.values_before[group]),
                   _mm256_castsi256_si128(gathered));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t.values_before[group + 1]),
                   _mm256_extracti128_si256(gathered, 1));
}

// The values are all stored by store_line_values, those of a line that
// fits a template part-way as far as it was checked.
VORDAX32_AVX2_FUNCTION void finish_line_values(const line_template& /*t*/,
                                               const unsigned char* /*pairs*/,
                                               unsigned char* /*out*/) {}
VORDAX32_AVX2_FUNCTION void finish_first_values(const line_template& /*t*/,
                                                const unsigned char* /*pairs*/,
                                                unsigned char* /*out*/, std::size_t /*count*/) {}

// The address of a line that fits the template `t`, whose address ends
// within its first eight characters, from the digit pairs of its first
// vector: the four pairs that hold it gathered by the template's shuffle.
VORDAX32_AVX2_FUNCTION std::uint32_t line_address(__m256i first_pairs, const line_template& t) {
  const __m128i gathered =
      _mm_shuffle_epi8(_mm256_castsi256_si128(first_pairs),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.address_gather.data())));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(gathered));
}

// What the stores above write past the bytes they store.
inline constexpr std::size_t field_store_overrun = 7;
inline constexpr std::size_t template_store_overrun = 16;

}  // namespace vordax32::x86::avx2_stores

#endif  // VORDAX32_X86_AVX2_GATHERS_H_
