// SPDX-License-Identifier: MIT
// The character level of the listing, a block of 64 characters at a time: where
// the digits, blanks and line ends of a block stand, as one bit a character,
// and the byte that a field ending at each position would give. Knows nothing
// of addresses or lines; line conversion walks these masks.
//
// Every way of classifying a block (plain C++ on any processor, SSE2 and AVX2
// on x86-64) gives exactly the same result, which the tests check against the
// table in character_classes.h.
#ifndef VORDAX32_HEX_FIELD_SCANNER_H_
#define VORDAX32_HEX_FIELD_SCANNER_H_

#include <cstddef>
#include <cstdint>

#include "character_classes.h"

// The x86-64 classifiers are built unless the build asks for the portable one
// alone (the VORDAX32_SIMD option off).
#if defined(VORDAX32_SIMD) && VORDAX32_SIMD && defined(__x86_64__) && defined(__SSE2__)
#define VORDAX32_SIMD_X86 1
#else
#define VORDAX32_SIMD_X86 0
#endif

// What the AVX2 path is compiled for: AVX2 and the bit instructions (count
// trailing zeros, clear the lowest bit, population count) that its walk uses
// at every field. scan_path_available checks for each of them.
#define VORDAX32_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace vordax32 {

inline constexpr std::size_t block_size = 64;

// Bit i of each mask stands for character i of the block.
struct scanned_block {
  std::uint64_t digits;
  std::uint64_t blanks;
  std::uint64_t line_feeds;
  std::uint64_t carriage_returns;
  std::uint64_t nuls;
  // pairs[i] = 16 * digit_values[character i - 1] + digit_values[character i],
  // with a character before the block counting as 0: the byte of a field of
  // hex digits whose last digit is character i, when the field starts in the block.
  // pairs[64] is 0: a walk may read one past the last field end.
  unsigned char pairs[block_size + 1];
};

enum class scan_path : unsigned char {
  portable,  // plain C++, 64-bit words; runs everywhere and is the reference
  sse2,      // x86-64
  avx2,      // x86-64 processors that have it, chosen at run time
};

// Classifies the 64 characters at `block`.
void scan_block_portable(const unsigned char* block, scanned_block& out);
#if VORDAX32_SIMD_X86
void scan_block_sse2(const unsigned char* block, scanned_block& out);
void scan_block_avx2(const unsigned char* block, scanned_block& out);
#endif

using block_scanner = void (*)(const unsigned char* block, scanned_block& out);

// Whether this build and this processor can take `path`.
bool scan_path_available(scan_path path);

// The fastest path available here.
scan_path best_scan_path();

// The classifier of an available path.
block_scanner scanner_for(scan_path path);

const char* scan_path_name(scan_path path);

}  // namespace vordax32

#endif  // VORDAX32_HEX_FIELD_SCANNER_H_
