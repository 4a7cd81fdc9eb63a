// SPDX-License-Identifier: MIT
// Every compiler and processor spelling the tool uses, each with its GCC and
// Clang form and its MSVC form: nothing else in src/ names an attribute, a
// builtin or a target macro of a compiler.
#ifndef VORDAX32_COMPILER_H_
#define VORDAX32_COMPILER_H_

#if defined(_MSC_VER)
#include <intrin.h>
#endif

// A function to be compiled into each caller, so that a path built for newer
// instructions runs all of it with them and keeps its state in registers.
#if defined(_MSC_VER) && !defined(__clang__)
#define VORDAX32_FORCE_INLINE __forceinline
#else
#define VORDAX32_FORCE_INLINE inline __attribute__((always_inline))
#endif

// The same for a lambda, whose attributes stand after its parameters.
#if defined(_MSC_VER) && !defined(__clang__)
#define VORDAX32_FORCE_INLINE_LAMBDA [[msvc::forceinline]]
#else
#define VORDAX32_FORCE_INLINE_LAMBDA __attribute__((always_inline))
#endif

// A function kept out of its callers, so that a loop around its call keeps
// its registers for itself.
#if defined(_MSC_VER) && !defined(__clang__)
#define VORDAX32_NOINLINE __declspec(noinline)
#else
#define VORDAX32_NOINLINE __attribute__((noinline))
#endif

// Data kept in the executable though nothing in it reads the data:
// VORDAX32_KEPT before its definition, for the compiler, and, after it,
// VORDAX32_KEEP_SYMBOL with its name (that of an extern "C" object) for
// MSVC's linker, which drops unread data under /OPT:REF (clang-cl's too).
#if defined(_MSC_VER) && !defined(__clang__)
#define VORDAX32_KEPT
#else
#define VORDAX32_KEPT __attribute__((used))
#endif
#if defined(_MSC_VER) && defined(_M_IX86)  // 32-bit x86 names C symbols with a leading _
#define VORDAX32_KEEP_SYMBOL(name) __pragma(comment(linker, "/include:_" #name))
#elif defined(_MSC_VER)
#define VORDAX32_KEEP_SYMBOL(name) __pragma(comment(linker, "/include:" #name))
#else
#define VORDAX32_KEEP_SYMBOL(name)
#endif

// x86-64, where every processor has SSE2. (MSVC's ARM64EC also defines
// _M_X64, for code that is not x86-64 at all.)
#if (defined(__x86_64__) && defined(__SSE2__)) || (defined(_M_X64) && !defined(_M_ARM64EC))
#define VORDAX32_X86_64 1
#else
#define VORDAX32_X86_64 0
#endif

// Whether the build compiles the SSE2 and AVX2 paths (x86/) beside the
// portable one: the build decides, as it decides which files to compile, and
// says so in VORDAX32_X86_PATHS; on x86-64 it does unless asked for the
// portable path alone (VORDAX32_SIMD off).
#ifndef VORDAX32_X86_PATHS
#error "the build must say whether it compiles the x86 paths: VORDAX32_X86_PATHS=0 or 1"
#endif
#if VORDAX32_X86_PATHS && !VORDAX32_X86_64
#error "the x86 paths are compiled only for x86-64"
#endif

#define VORDAX32_PRAGMA(text) _Pragma(#text)

// Functions defined between VORDAX32_AVX2_BEGIN and VORDAX32_AVX2_END are
// compiled for AVX2 and for the bit instructions that the AVX2 path uses at
// every field (count trailing zeros, clear the lowest bit, population count),
// whatever the rest of the program is compiled for. Headers of other code are
// included before the region opens: an inline function first defined inside
// it would be compiled for AVX2 wherever it is used. MSVC needs no region: it
// takes the intrinsics of every instruction set anywhere.
#if defined(__clang__)
#define VORDAX32_AVX2_BEGIN \
  VORDAX32_PRAGMA(          \
      clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function))
#define VORDAX32_AVX2_END VORDAX32_PRAGMA(clang attribute pop)
#elif defined(__GNUC__)
#define VORDAX32_AVX2_BEGIN \
  VORDAX32_PRAGMA(GCC push_options) VORDAX32_PRAGMA(GCC target("avx2,bmi,bmi2,popcnt"))
#define VORDAX32_AVX2_END VORDAX32_PRAGMA(GCC pop_options)
#else
#define VORDAX32_AVX2_BEGIN
#define VORDAX32_AVX2_END
#endif

// One function compiled as the AVX2 region's are, outside a region, and into
// each caller (which must be compiled for AVX2 too).
#if defined(_MSC_VER) && !defined(__clang__)
#define VORDAX32_AVX2_FUNCTION __forceinline
#else
#define VORDAX32_AVX2_FUNCTION inline __attribute__((always_inline, target("avx2,bmi,bmi2,popcnt")))
#endif

namespace vordax32 {

#if VORDAX32_X86_64
// Whether this processor, and the system's saving of its registers, run what
// the AVX2 region is compiled for. A processor or a virtual machine may offer
// AVX2 without the bit instructions, or the bit instructions without AVX2.
inline bool processor_runs_avx2_code() {
#if defined(_MSC_VER)  // clang-cl too: its __builtin_cpu_supports needs clang_rt.builtins
  int leaf1[4];
  int leaf7[4];
  __cpuid(leaf1, 1);
  __cpuidex(leaf7, 7, 0);
  const bool popcnt = (leaf1[2] >> 23 & 1) != 0;
  const bool os_saves_ymm = (leaf1[2] >> 27 & 1) != 0 && (_xgetbv(0) & 6) == 6;
  const bool bmi1 = (leaf7[1] >> 3 & 1) != 0;
  const bool avx2 = (leaf7[1] >> 5 & 1) != 0;
  const bool bmi2 = (leaf7[1] >> 8 & 1) != 0;
  return popcnt && os_saves_ymm && bmi1 && avx2 && bmi2;
#else
  // GCC's and Clang's runtime checks the system's register saving too.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#endif
}
#endif

}  // namespace vordax32

#endif  // VORDAX32_COMPILER_H_
