// SPDX-License-Identifier: MIT
// The stages of the block path, in the order in which each uses those before
// it, for a path file to include once its own classify() and
// store_field_bytes() are there, with VORDAX32_PATH naming its namespace
// (so it has no include guard).

// clang-format off
#include "plain_blocks.h"
#include "mask_walk.h"
#include "template_tier.h"
#include "block_path.h"
// clang-format on
