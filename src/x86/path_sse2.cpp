// SPDX-License-Identifier: MIT
// The SSE2 path: the generic stage compiled for every x86-64 processor, over
// vectors of 16 characters.
#include "x86/path_sse2.h"

#include "x86/sse2_begin.h"

// clang-format off
#include "generic/path_contract.h"
#include "generic/plain_blocks.h"
#include "generic/mask_walk.h"
#include "generic/template_checks.h"
#include "generic/template_lines.h"
#include "generic/template_segments.h"
#include "generic/block_converter.h"
// clang-format on

#include "x86/sse2_end.h"
