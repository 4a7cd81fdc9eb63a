// SPDX-License-Identifier: MIT
// The vector layer of the SIMD paths: each operation for a vector of 16
// characters (__m128i, SSE2, which every x86-64 processor has) and for one of
// 32 (__m256i, AVX2), side by side. The code written over the layer (see
// block_classifier_simd.h) names the vector type of its path and uses
// nothing else of the instruction sets: the overloads pick the width. The
// AVX2 path's gather of field bytes, which has no counterpart on the others,
// ends the file.
#ifndef VORDAX32_VECTOR_X86_H_
#define VORDAX32_VECTOR_X86_H_

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "block_classifier.h"
#include "compiler.h"
#include "conversion_paths.h"
#include "line_templates.h"

namespace vordax32::x86 {

template <typename vector>
vector load(const unsigned char* from);
template <>
VORDAX32_FORCE_INLINE __m128i load<__m128i>(const unsigned char* from) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}
template <>
VORDAX32_AVX2_FUNCTION __m256i load<__m256i>(const unsigned char* from) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

VORDAX32_FORCE_INLINE void store(__m128i v, unsigned char* to) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}
VORDAX32_AVX2_FUNCTION void store(__m256i v, unsigned char* to) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
}

// Every lane `byte`.
template <typename vector>
vector splat(unsigned char byte);
template <>
VORDAX32_FORCE_INLINE __m128i splat<__m128i>(unsigned char byte) {
  return _mm_set1_epi8(static_cast<char>(byte));
}
template <>
VORDAX32_AVX2_FUNCTION __m256i splat<__m256i>(unsigned char byte) {
  return _mm256_set1_epi8(static_cast<char>(byte));
}

// Each lane 0xFF where the answer is yes, 0 where it is no.
VORDAX32_FORCE_INLINE __m128i equal(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
VORDAX32_AVX2_FUNCTION __m256i equal(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }
VORDAX32_FORCE_INLINE __m128i signed_less(__m128i a, __m128i b) { return _mm_cmplt_epi8(a, b); }
VORDAX32_AVX2_FUNCTION __m256i signed_less(__m256i a, __m256i b) { return _mm256_cmpgt_epi8(b, a); }

// Lane by lane, modulo 256.
VORDAX32_FORCE_INLINE __m128i add(__m128i a, __m128i b) { return _mm_add_epi8(a, b); }
VORDAX32_AVX2_FUNCTION __m256i add(__m256i a, __m256i b) { return _mm256_add_epi8(a, b); }
VORDAX32_FORCE_INLINE __m128i bit_and(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
VORDAX32_AVX2_FUNCTION __m256i bit_and(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
VORDAX32_FORCE_INLINE __m128i bit_or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
VORDAX32_AVX2_FUNCTION __m256i bit_or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }

// Every lane, at most 15, moved into its high nibble (times 16). A 16-bit
// shift does it: no lane's bits reach the next one.
VORDAX32_FORCE_INLINE __m128i times_16(__m128i v) { return _mm_slli_epi16(v, 4); }
VORDAX32_AVX2_FUNCTION __m256i times_16(__m256i v) { return _mm256_slli_epi16(v, 4); }

// The lanes moved up by one, the last lane of `previous` coming in at lane 0.
// (AVX2's alignr works within each half: the half below comes in from the
// permute.)
VORDAX32_FORCE_INLINE __m128i shifted_in(__m128i v, __m128i previous) {
  return _mm_or_si128(_mm_slli_si128(v, 1), _mm_srli_si128(previous, 15));
}
VORDAX32_AVX2_FUNCTION __m256i shifted_in(__m256i v, __m256i previous) {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(previous, v, 0x21), 15);
}

// Bit 7 of lane i as bit i.
VORDAX32_FORCE_INLINE std::uint64_t bit_mask(__m128i v) {
  return static_cast<unsigned>(_mm_movemask_epi8(v));
}
VORDAX32_AVX2_FUNCTION std::uint64_t bit_mask(__m256i v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}

// --- AVX2 alone: the gather of field bytes -------------------------------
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
VORDAX32_AVX2_FUNCTION unsigned char* gather_field_bytes(const classified_block& block,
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
VORDAX32_AVX2_FUNCTION void gather_template_values(const line_template& t, unsigned groups,
                                                   const unsigned char* pairs, unsigned char* out) {
  for (std::size_t group = 0; group < groups; ++group) {
    const __m128i gathered = _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 16 * group)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.gathers[group].data())));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t.values_before[group]), gathered);
  }
}

}  // namespace vordax32::x86

#endif  // VORDAX32_VECTOR_X86_H_
