// SPDX-License-Identifier: MIT
// The SSE2 path: the block path compiled for every x86-64 processor, over the
// vector layer of 16 characters.
#include "path_common.h"

#if VORDAX32_SIMD_X86
#include "vector_sse2.h"

namespace vordax32::sse2 {

// SSE2 has no byte shuffle: the bytes are stored one field at a time.
VORDAX32_FORCE_INLINE unsigned char* store_field_bytes(const classified_block& block,
                                                       std::uint64_t ends, unsigned char* out) {
  return store_field_bytes_scalar(block, ends, out);
}

}  // namespace vordax32::sse2

#define VORDAX32_PATH sse2
// Each stage uses those before it:
// clang-format off
#include "block_classifier_simd.h"
#include "plain_blocks.h"
#include "mask_walk.h"
#include "block_path.h"
// clang-format on
#undef VORDAX32_PATH
#endif
