// SPDX-License-Identifier: MIT
// The code that each conversion path gives, defined by the generic stage in
// the path's namespace (generic/block_converter.h).
#ifndef VORDAX32_BLOCK_PATH_CODES_H_
#define VORDAX32_BLOCK_PATH_CODES_H_

#include "block/conversion_paths.h"
#include "compiler.h"

namespace vordax32 {
namespace portable {
extern const path_code code;
}
#if VORDAX32_X86_PATHS
namespace sse2 {
extern const path_code code;
}
namespace avx2 {
extern const path_code code;
}
#endif
}  // namespace vordax32

#endif  // VORDAX32_BLOCK_PATH_CODES_H_
