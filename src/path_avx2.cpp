// SPDX-License-Identifier: MIT
// The AVX2 path: the block path compiled for x86-64 processors with AVX2 and
// the bit instructions, over the vector layer's vectors of 32 characters.
#include "path_common.h"

#if VORDAX32_SIMD_X86
#include "vector_x86.h"

#define VORDAX32_PATH avx2
VORDAX32_AVX2_BEGIN
namespace vordax32::avx2 {

using byte_vector = __m256i;
using namespace x86;

VORDAX32_FORCE_INLINE unsigned char* store_field_bytes(const classified_block& block,
                                                       std::uint64_t ends, unsigned char* out) {
  return gather_field_bytes(block, ends, out);
}

VORDAX32_FORCE_INLINE void store_template_values(const line_template& t, unsigned groups,
                                                 const unsigned char* pairs, unsigned char* out) {
  gather_template_values(t, groups, pairs, out);
}

}  // namespace vordax32::avx2

#include "block_classifier_simd.h"
#include "path_stages.h"
VORDAX32_AVX2_END
#undef VORDAX32_PATH
#endif
