// SPDX-License-Identifier: MIT
// The AVX2 path: the generic stage compiled for x86-64 processors with AVX2
// and the bit instructions, over vectors of 32 characters.
#include "x86/path_avx2.h"

#include "x86/avx2_begin.h"

// clang-format off
#include "generic/path_contract.h"
#include "generic/plain_blocks.h"
#include "generic/mask_walk.h"
#include "generic/template_checks.h"
#include "generic/template_lines.h"
#include "generic/template_segments.h"
#include "generic/block_converter.h"
// clang-format on

#include "x86/avx2_end.h"
