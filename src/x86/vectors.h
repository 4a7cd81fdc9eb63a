// SPDX-License-Identifier: MIT
// The vector layer of the SSE2 and AVX2 paths: each operation for a vector of
// 16 characters (__m128i, SSE2, which every x86-64 processor has) and for one
// of 32 (__m256i, AVX2), side by side. The code written over the layer (the
// generic stage, and x86/classifier.h) names the vector type of its path and
// uses nothing else of the instruction sets: the overloads pick the width.
#ifndef VORDAX32_X86_VECTORS_H_
#define VORDAX32_X86_VECTORS_H_

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "compiler.h"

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

VORDAX32_FORCE_INLINE __m128i bit_xor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
VORDAX32_AVX2_FUNCTION __m256i bit_xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
// a & ~b.
VORDAX32_FORCE_INLINE __m128i bit_and_not(__m128i a, __m128i b) { return _mm_andnot_si128(b, a); }
VORDAX32_AVX2_FUNCTION __m256i bit_and_not(__m256i a, __m256i b) {
  return _mm256_andnot_si256(b, a);
}

// Whether every lane is 0. (SSE2 has no test of a whole vector.)
VORDAX32_FORCE_INLINE bool none(__m128i v) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF;
}
VORDAX32_AVX2_FUNCTION bool none(__m256i v) { return _mm256_testz_si256(v, v) != 0; }

// Each lane 0xFF where it is not 0, 0 where it is.
VORDAX32_FORCE_INLINE __m128i nonzero_lanes(__m128i v) {
  return _mm_xor_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_set1_epi8(-1));
}
VORDAX32_AVX2_FUNCTION __m256i nonzero_lanes(__m256i v) {
  return _mm256_xor_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()), _mm256_set1_epi8(-1));
}

// Lanes 0 to 7 as a word, lane i at bits 8i.
VORDAX32_FORCE_INLINE std::uint64_t first_lanes(__m128i v) {
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v));
}
VORDAX32_AVX2_FUNCTION std::uint64_t first_lanes(__m256i v) {
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(v)));
}

}  // namespace vordax32::x86

#endif  // VORDAX32_X86_VECTORS_H_
