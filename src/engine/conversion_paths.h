// SPDX-License-Identifier: MIT
// The conversion paths: the block converter compiled once for each instruction
// set it can use, listed here and chosen once, at start, for the processor the
// tool runs on. Every path gives exactly the same bytes and warnings; the
// portable one runs everywhere and is the reference.
#ifndef VORDAX32_ENGINE_CONVERSION_PATHS_H_
#define VORDAX32_ENGINE_CONVERSION_PATHS_H_

#include "block/path_interface.h"

namespace vordax32 {

enum class conversion_path : unsigned char {
  portable,  // plain C++, eight characters a 64-bit word
  sse2,      // x86-64, 16 characters a vector
  avx2,      // x86-64 processors that have it, 32 characters a vector
};

// Whether this build and this processor can take `path`.
bool conversion_path_available(conversion_path path);

// The fastest path available here.
conversion_path best_conversion_path();

// The code of an available path.
const path_code& code_for(conversion_path path);

const char* conversion_path_name(conversion_path path);

}  // namespace vordax32

#endif  // VORDAX32_ENGINE_CONVERSION_PATHS_H_
