// SPDX-License-Identifier: MIT
// The vector layer of the SSE2 path: 16 characters a vector, with what every
// x86-64 processor has. The code written over a vector layer (see
// block_classifier_simd.h) uses nothing else of the instruction set.
#ifndef VORDAX32_VECTOR_SSE2_H_
#define VORDAX32_VECTOR_SSE2_H_

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "compiler.h"

namespace vordax32::sse2 {

struct byte_vector {
  __m128i lanes;
};

inline constexpr std::size_t vector_width = 16;

VORDAX32_FORCE_INLINE byte_vector load(const unsigned char* from) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))};
}
VORDAX32_FORCE_INLINE void store(byte_vector v, unsigned char* to) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v.lanes);
}
VORDAX32_FORCE_INLINE byte_vector splat(unsigned char byte) {
  return {_mm_set1_epi8(static_cast<char>(byte))};
}
VORDAX32_FORCE_INLINE byte_vector zeros() { return {_mm_setzero_si128()}; }

// Each lane 0xFF where the answer is yes, 0 where it is no.
VORDAX32_FORCE_INLINE byte_vector equal(byte_vector a, byte_vector b) {
  return {_mm_cmpeq_epi8(a.lanes, b.lanes)};
}
VORDAX32_FORCE_INLINE byte_vector signed_less(byte_vector a, byte_vector b) {
  return {_mm_cmplt_epi8(a.lanes, b.lanes)};
}

// Lane by lane, modulo 256.
VORDAX32_FORCE_INLINE byte_vector add(byte_vector a, byte_vector b) {
  return {_mm_add_epi8(a.lanes, b.lanes)};
}
VORDAX32_FORCE_INLINE byte_vector bit_and(byte_vector a, byte_vector b) {
  return {_mm_and_si128(a.lanes, b.lanes)};
}
VORDAX32_FORCE_INLINE byte_vector bit_or(byte_vector a, byte_vector b) {
  return {_mm_or_si128(a.lanes, b.lanes)};
}

// Every lane, at most 15, moved into its high nibble (times 16). A 16-bit
// shift does it: no lane's bits reach the next one.
VORDAX32_FORCE_INLINE byte_vector times_16(byte_vector v) { return {_mm_slli_epi16(v.lanes, 4)}; }

// The lanes moved up by one, the last lane of `previous` coming in at lane 0.
VORDAX32_FORCE_INLINE byte_vector shifted_in(byte_vector v, byte_vector previous) {
  return {_mm_or_si128(_mm_slli_si128(v.lanes, 1), _mm_srli_si128(previous.lanes, 15))};
}

// Bit 7 of lane i as bit i.
VORDAX32_FORCE_INLINE std::uint64_t bit_mask(byte_vector v) {
  return static_cast<unsigned>(_mm_movemask_epi8(v.lanes));
}

}  // namespace vordax32::sse2

#endif  // VORDAX32_VECTOR_SSE2_H_
