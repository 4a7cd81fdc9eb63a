// SPDX-License-Identifier: MIT
// The portable path's code, for the list of paths: the generic stage
// compiled for any processor (portable/path_portable.cpp).
#ifndef VORDAX32_PORTABLE_PATH_PORTABLE_H_
#define VORDAX32_PORTABLE_PATH_PORTABLE_H_

#include "block/path_interface.h"

namespace vordax32::portable {
extern const path_code code;
}  // namespace vordax32::portable

#endif  // VORDAX32_PORTABLE_PATH_PORTABLE_H_
