// SPDX-License-Identifier: MIT
// Opens the AVX2 path for the generic stage (see generic/path_contract.h): the
// headers it needs, then the AVX2 target region and the path's namespace,
// with its vector of 32 characters, its classifier and its gathers of field
// bytes. x86/avx2_end.h closes both. Included once, first, by
// x86/path_avx2.cpp, so it has no include guard.
//
// Every header is included before the region opens: an inline function first
// defined inside the region would be compiled for AVX2 wherever it is used,
// the other paths included (CI checks the objects for it).
#include "generic/stage_prelude.h"
#include "x86/avx2_gathers.h"
#include "x86/vectors.h"

#define VORDAX32_PATH avx2

VORDAX32_AVX2_BEGIN
namespace vordax32::avx2 {

using namespace x86;               // the vector layer, for __m256i
using namespace x86::avx2_stores;  // the field bytes gathered by a shuffle
using byte_vector = __m256i;
inline constexpr std::size_t vector_width = sizeof(byte_vector);

#include "x86/classifier.h"
