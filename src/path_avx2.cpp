// SPDX-License-Identifier: MIT
// The AVX2 path: the block path compiled for x86-64 processors with AVX2 and
// the bit instructions, over the vector layer of 32 characters.
#include "path_common.h"

#if VORDAX32_SIMD_X86
#include "vector_avx2.h"

#define VORDAX32_PATH avx2
VORDAX32_AVX2_BEGIN
// Each stage uses those before it:
// clang-format off
#include "block_classifier_simd.h"
#include "plain_blocks.h"
#include "mask_walk.h"
#include "block_path.h"
// clang-format on
VORDAX32_AVX2_END
#undef VORDAX32_PATH
#endif
