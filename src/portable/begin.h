// SPDX-License-Identifier: MIT
// Opens the portable path for the generic stage (see generic/path_contract.h):
// the headers it needs, then the path's namespace, with its vector, its
// classifier and its stores of field bytes. portable/end.h closes it. Included
// once, first, by portable/path_portable.cpp, so it has no include guard.
#include "generic/stage_prelude.h"
#include "portable/classifier.h"
#include "portable/vectors.h"

#define VORDAX32_PATH portable

namespace vordax32::portable {

// A word of eight characters, one a lane.
using byte_vector = std::uint64_t;
inline constexpr std::size_t vector_width = sizeof(byte_vector);

// No byte shuffle: the field bytes are stored one at a time.
#include "generic/field_byte_stores.h"
