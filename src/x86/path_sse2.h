// SPDX-License-Identifier: MIT
// The SSE2 path's code, for the list of paths: the generic stage compiled
// for every x86-64 processor (x86/path_sse2.cpp).
#ifndef VORDAX32_X86_PATH_SSE2_H_
#define VORDAX32_X86_PATH_SSE2_H_

#include "block/path_interface.h"

namespace vordax32::sse2 {
extern const path_code code;
}  // namespace vordax32::sse2

#endif  // VORDAX32_X86_PATH_SSE2_H_
