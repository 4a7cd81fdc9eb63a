// SPDX-License-Identifier: MIT
// The portable path: the generic stage compiled for any processor, over a
// vector of eight characters in a 64-bit word.
#include "portable/path_portable.h"

#include "portable/begin.h"

// clang-format off
#include "generic/path_contract.h"
#include "generic/plain_blocks.h"
#include "generic/mask_walk.h"
#include "generic/template_checks.h"
#include "generic/template_lines.h"
#include "generic/template_segments.h"
#include "generic/block_converter.h"
// clang-format on

#include "portable/end.h"
