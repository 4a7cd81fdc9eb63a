// SPDX-License-Identifier: MIT
// The portable path: the block path compiled for any processor, over the
// classifier of eight characters a 64-bit word.
#include "block_classifier_swar.h"
#include "path_common.h"

#define VORDAX32_PATH portable
#include "field_bytes.h"
#include "path_stages.h"
#undef VORDAX32_PATH
