// SPDX-License-Identifier: MIT
// Closes what x86/avx2_begin.h opened.
}  // namespace vordax32::avx2
VORDAX32_AVX2_END

#undef VORDAX32_PATH
