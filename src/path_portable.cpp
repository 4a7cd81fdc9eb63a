// SPDX-License-Identifier: MIT
// The portable path: the block path compiled for any processor, over the
// classifier of eight characters a 64-bit word.
#include "block_classifier_swar.h"
#include "path_common.h"

namespace vordax32::portable {

// No byte shuffle in plain C++: the bytes are stored one field at a time.
VORDAX32_FORCE_INLINE unsigned char* store_field_bytes(const classified_block& block,
                                                       std::uint64_t ends, unsigned char* out) {
  return store_field_bytes_scalar(block, ends, out);
}

}  // namespace vordax32::portable

#define VORDAX32_PATH portable
// Each stage uses those before it:
// clang-format off
#include "plain_blocks.h"
#include "mask_walk.h"
#include "block_path.h"
// clang-format on
#undef VORDAX32_PATH
