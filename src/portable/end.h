// SPDX-License-Identifier: MIT
// Closes what portable/begin.h opened.
}  // namespace vordax32::portable

#undef VORDAX32_PATH
