// SPDX-License-Identifier: MIT
// The AVX2 path's code, for the list of paths: the generic stage compiled
// for x86-64 processors with AVX2 and the bit instructions (x86/path_avx2.cpp).
#ifndef VORDAX32_X86_PATH_AVX2_H_
#define VORDAX32_X86_PATH_AVX2_H_

#include "block/path_interface.h"

namespace vordax32::avx2 {
extern const path_code code;
}  // namespace vordax32::avx2

#endif  // VORDAX32_X86_PATH_AVX2_H_
