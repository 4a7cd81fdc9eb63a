// SPDX-License-Identifier: MIT
// The vector layer of the AVX2 path: 32 characters a vector. The code written
// over a vector layer (see block_classifier_simd.h) uses nothing else of the
// instruction set, but for the gather of field bytes at the end, which has no
// counterpart on the other paths.
#ifndef VORDAX32_VECTOR_AVX2_H_
#define VORDAX32_VECTOR_AVX2_H_

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "block_classifier.h"
#include "compiler.h"
#include "field_bytes.h"

VORDAX32_AVX2_BEGIN
namespace vordax32::avx2 {

struct byte_vector {
  __m256i lanes;
};

inline constexpr std::size_t vector_width = 32;

VORDAX32_FORCE_INLINE byte_vector load(const unsigned char* from) {
  return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from))};
}
VORDAX32_FORCE_INLINE void store(byte_vector v, unsigned char* to) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v.lanes);
}
VORDAX32_FORCE_INLINE byte_vector splat(unsigned char byte) {
  return {_mm256_set1_epi8(static_cast<char>(byte))};
}
VORDAX32_FORCE_INLINE byte_vector zeros() { return {_mm256_setzero_si256()}; }

// Each lane 0xFF where the answer is yes, 0 where it is no.
VORDAX32_FORCE_INLINE byte_vector equal(byte_vector a, byte_vector b) {
  return {_mm256_cmpeq_epi8(a.lanes, b.lanes)};
}
VORDAX32_FORCE_INLINE byte_vector signed_less(byte_vector a, byte_vector b) {
  return {_mm256_cmpgt_epi8(b.lanes, a.lanes)};
}

// Lane by lane, modulo 256.
VORDAX32_FORCE_INLINE byte_vector add(byte_vector a, byte_vector b) {
  return {_mm256_add_epi8(a.lanes, b.lanes)};
}
VORDAX32_FORCE_INLINE byte_vector bit_and(byte_vector a, byte_vector b) {
  return {_mm256_and_si256(a.lanes, b.lanes)};
}
VORDAX32_FORCE_INLINE byte_vector bit_or(byte_vector a, byte_vector b) {
  return {_mm256_or_si256(a.lanes, b.lanes)};
}

// Every lane, at most 15, moved into its high nibble (times 16). A 16-bit
// shift does it: no lane's bits reach the next one.
VORDAX32_FORCE_INLINE byte_vector times_16(byte_vector v) {
  return {_mm256_slli_epi16(v.lanes, 4)};
}

// The lanes moved up by one, the last lane of `previous` coming in at lane 0.
// (alignr works within each half: the half below comes in from the permute.)
VORDAX32_FORCE_INLINE byte_vector shifted_in(byte_vector v, byte_vector previous) {
  return {
      _mm256_alignr_epi8(v.lanes, _mm256_permute2x128_si256(previous.lanes, v.lanes, 0x21), 15)};
}

// Bit 7 of lane i as bit i.
VORDAX32_FORCE_INLINE std::uint64_t bit_mask(byte_vector v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v.lanes));
}

// --- The gather of field bytes ---------------------------------------------
//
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
VORDAX32_FORCE_INLINE unsigned char* store_field_bytes(const classified_block& block,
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

}  // namespace vordax32::avx2
VORDAX32_AVX2_END

#endif  // VORDAX32_VECTOR_AVX2_H_
