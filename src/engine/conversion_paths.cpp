// SPDX-License-Identifier: MIT
#include "engine/conversion_paths.h"

#include "compiler.h"
#include "portable/path_portable.h"
#if VORDAX32_X86_PATHS
#include "x86/path_avx2.h"
#include "x86/path_sse2.h"
#endif

namespace vordax32 {

// Answers which block converters can run here and maps a path to its code and name.
// best_conversion_path asks conversion_path_available from the widest vectors down; code_for makes
// no such check, so ask before running what it returns.
bool conversion_path_available(conversion_path path) {
  if (path == conversion_path::portable) return true;
#if VORDAX32_X86_PATHS
  if (path == conversion_path::sse2) return true;  // every x86-64 processor has it
  return path == conversion_path::avx2 && processor_runs_avx2_code();
#else
  return false;
#endif
}

conversion_path best_conversion_path() {
  // AVX2 goes first because the SSE2 test passes on every x86 build and would hide it.
  if (conversion_path_available(conversion_path::avx2)) return conversion_path::avx2;
  if (conversion_path_available(conversion_path::sse2)) return conversion_path::sse2;
  return conversion_path::portable;
}

const path_code& code_for(conversion_path path) {
#if VORDAX32_X86_PATHS
  if (path == conversion_path::avx2) return avx2::code;
  if (path == conversion_path::sse2) return sse2::code;
#endif
  // Without the x86 paths nothing else reads `path`; the cast avoids an unused-parameter warning.
  static_cast<void>(path);
  return portable::code;
}

const char* conversion_path_name(conversion_path path) {
  switch (path) {
    case conversion_path::portable:
      return "portable";
    case conversion_path::sse2:
      return "sse2";
    case conversion_path::avx2:
      return "avx2";
  }
  // Reached only by a value that is no enumerator, such as one cast from 3.
  return "unknown";
}

}  // namespace vordax32
