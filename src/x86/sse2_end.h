// SPDX-License-Identifier: MIT
// Closes what x86/sse2_begin.h opened.
}  // namespace vordax32::sse2

#undef VORDAX32_PATH
