// SPDX-License-Identifier: MIT
// What the code compiled once for each path (path_portable.cpp,
// path_sse2.cpp, path_avx2.cpp) uses: every header it needs, included before
// a path's target region opens, and the code each path gives.
#ifndef VORDAX32_PATH_COMMON_H_
#define VORDAX32_PATH_COMMON_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "bit_masks.h"
#include "block_classifier.h"
#include "block_edge_fields.h"
#include "character_classes.h"
#include "compiler.h"
#include "conversion_paths.h"
#include "field_masks.h"
#include "line_state.h"
#include "line_templates.h"
#include "warnings.h"

namespace vordax32 {
namespace portable {
extern const path_code code;
}
#if VORDAX32_SIMD_X86
namespace sse2 {
extern const path_code code;
}
namespace avx2 {
extern const path_code code;
}
#endif
}  // namespace vordax32

#endif  // VORDAX32_PATH_COMMON_H_
