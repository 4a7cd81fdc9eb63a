// SPDX-License-Identifier: MIT
// Opens the SSE2 path for the generic stage (see generic/path_contract.h): the
// headers it needs, then the path's namespace, with its vector of 16
// characters, its classifier and its stores of field bytes. x86/sse2_end.h
// closes it. Included once, first, by x86/path_sse2.cpp, so it has no include
// guard. Every x86-64 processor runs SSE2, so it needs no target region.
#include "generic/stage_prelude.h"
#include "x86/vectors.h"

#define VORDAX32_PATH sse2

namespace vordax32::sse2 {

using namespace x86;  // the vector layer, for __m128i
using byte_vector = __m128i;
inline constexpr std::size_t vector_width = sizeof(byte_vector);

#include "x86/classifier.h"
// SSE2 has no byte shuffle: the field bytes are stored one at a time.
#include "generic/field_byte_stores.h"
