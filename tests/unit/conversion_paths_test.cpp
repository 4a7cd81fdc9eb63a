// SPDX-License-Identifier: MIT
// The conversion paths, and the tool's choice among them. CTest runs these
// here and, on x86-64, under qemu-user's models of processors that each lack
// one of the features that the AVX2 path is built for, and of one that has
// them all (tests/CMakeLists.txt), naming in VORDAX32_EXPECTED_PATH the path
// that the tool is to take there: a wrong choice takes a slower path, or ends
// on an illegal instruction.
#include "engine/conversion_paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "block/classified_block.h"
#include "conversion_paths_for_tests.h"
#include "same_conversion.h"
#include "test_files.h"
#include "warning_texts.h"

namespace vordax32 {
namespace {

// 200 lines of 16 values, some ending in CR LF, converted on `path`. Line 91
// holds a bad value, which gives no byte, so line 92's address is one ahead
// of the count; line 151's address skips one ahead, and so line 152's is one
// behind. 200 * 16 - 1 bytes, and four warnings.
testing::conversion_result convert_lines_with_warnings(conversion_path path) {
  std::string listing;
  for (unsigned line = 0; line < 200; ++line) {
    char address[16];
    std::snprintf(address, sizeof address, "%08X", line * 16 + (line == 150 ? 1 : 0));
    listing += address;
    for (unsigned value = 0; value < 16; ++value)
      listing += line == 90 && value == 3 ? " G7" : " A5";
    listing += line % 7 == 0 ? "\r\n" : "\n";
  }
  return testing::convert_text(listing, testing::default_sizes, path);
}

// The code of the AVX2 path, asked for on a processor without AVX2 (as the
// tool never asks for it): it ends on an illegal instruction, so the choice
// is all that keeps such a processor from running it. Only where this can be
// shown: x86-64 under GCC or Clang, with death tests.
#if VORDAX32_X86_PATHS && GTEST_HAS_DEATH_TEST && !defined(_WIN32) && !defined(_MSC_VER)
#define VORDAX32_SHOWS_THE_AVX2_PATH_FAULTING 1
bool processor_has_avx2() { return __builtin_cpu_supports("avx2"); }
void classify_on_the_avx2_path_and_exit() {
  const unsigned char text[block_size] = {};
  classified_block block;
  code_for(conversion_path::avx2).classify(text, block);
  std::exit(0);
}
#endif

// The path that the tool takes (the driver converts on best_conversion_path())
// is the one that ctest names for this model of processor, where it names
// one: AVX2 where the processor runs all that the AVX2 path is built for,
// else SSE2, the AVX2 path then being unavailable (to the tool, and to the
// tests that run every available path). On a processor without AVX2 itself,
// the AVX2 path's code faults. The path taken converts to the portable
// path's bytes and warnings.
TEST(ConversionPaths, TheToolTakesThePathThatThisProcessorRunsAndItConvertsAsThePortableOne) {
  const conversion_path taken = best_conversion_path();
  if (const char* const named = std::getenv("VORDAX32_EXPECTED_PATH")) {
    EXPECT_STREQ(conversion_path_name(taken), named);
    EXPECT_EQ(conversion_path_available(conversion_path::avx2), std::string(named) == "avx2");
  }
#ifdef VORDAX32_SHOWS_THE_AVX2_PATH_FAULTING
  if (!processor_has_avx2()) {
    EXPECT_NE(taken, conversion_path::avx2);
    EXPECT_EXIT(classify_on_the_avx2_path_and_exit(), ::testing::KilledBySignal(SIGILL), "");
  }
#endif
  const testing::conversion_result portable =
      convert_lines_with_warnings(conversion_path::portable);
  EXPECT_EQ(portable.bytes.size(), 200u * 16 - 1);
  EXPECT_EQ(portable.warnings, testing::bad(91) + testing::mismatch(92) + testing::mismatch(151) +
                                   testing::mismatch(152));
  SCOPED_TRACE(conversion_path_name(taken));
  EXPECT_TRUE(testing::same_conversion(convert_lines_with_warnings(taken), portable));
}

// Converting through a path runs its code: on a processor that lacks an
// instruction that the path uses, this ends on an illegal instruction. So
// every path that the tool takes for available here converts, as the
// portable one does.
TEST(ConversionPaths, EveryAvailablePathRunsHereAndConvertsAsThePortableOne) {
  const testing::conversion_result portable =
      convert_lines_with_warnings(conversion_path::portable);
  EXPECT_EQ(portable.bytes.size(), 200u * 16 - 1);
  for (const conversion_path path : testing::available_conversion_paths()) {
    SCOPED_TRACE(conversion_path_name(path));
    EXPECT_TRUE(testing::same_conversion(convert_lines_with_warnings(path), portable));
  }
}

TEST(ConversionPaths, TheBestPathIsAvailableAndThePortableOneAlwaysIs) {
  EXPECT_TRUE(conversion_path_available(conversion_path::portable));
  EXPECT_TRUE(conversion_path_available(best_conversion_path()));
#if VORDAX32_X86_PATHS
  EXPECT_TRUE(conversion_path_available(conversion_path::sse2));
  EXPECT_NE(best_conversion_path(), conversion_path::portable);
#else
  EXPECT_EQ(best_conversion_path(), conversion_path::portable);
#endif
}

}  // namespace
}  // namespace vordax32
