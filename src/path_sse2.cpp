// SPDX-License-Identifier: MIT
// The SSE2 path: the block path compiled for every x86-64 processor, over the
// vector layer's vectors of 16 characters.
#include "path_common.h"

#if VORDAX32_SIMD_X86
#include "vector_x86.h"

namespace vordax32::sse2 {
using byte_vector = __m128i;
using namespace x86;
}  // namespace vordax32::sse2

#define VORDAX32_PATH sse2
#include "block_classifier_simd.h"
#include "field_bytes.h"
#include "path_stages.h"
#undef VORDAX32_PATH
#endif
