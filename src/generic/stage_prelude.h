// SPDX-License-Identifier: MIT
// Every header that the generic stage (generic/) and the paths' layers use,
// for a path's begin header to include before it opens the path's namespace
// and target region: a header first included inside the AVX2 region would
// have its inline functions compiled for AVX2 wherever they are used.
#ifndef VORDAX32_GENERIC_STAGE_PRELUDE_H_
#define VORDAX32_GENERIC_STAGE_PRELUDE_H_

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "block/bit_masks.h"
#include "block/classified_block.h"
#include "block/edge_fields.h"
#include "block/field_masks.h"
#include "block/path_interface.h"
#include "compiler.h"
#include "lines/character_classes.h"
#include "lines/character_reader.h"
#include "lines/line_state.h"
#include "lines/warnings.h"
#include "tier/line_template.h"
#include "tier/template_learning.h"
#include "tier/template_tier.h"

#endif  // VORDAX32_GENERIC_STAGE_PRELUDE_H_
