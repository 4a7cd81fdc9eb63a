// SPDX-License-Identifier: MIT
// The conversion paths, and the tool's choice among them. CTest runs these
// here and, on x86-64, under qemu-user's models of processors that each lack
// one of the features that the AVX2 path is built for (tests/CMakeLists.txt):
// there a wrong choice ends on an illegal instruction.
#include "engine/conversion_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "conversion_paths_for_tests.h"
#include "portable/path_portable.h"
#include "same_conversion.h"
#include "test_files.h"
#if VORDAX32_X86_PATHS
#include "x86/path_avx2.h"
#include "x86/path_sse2.h"
#endif

namespace vordax32 {
namespace {

// Each path's classifier and converter are its own: a path that ran
// another's code would still classify alike, but might run instructions this
// processor lacks, or run slower.
TEST(ConversionPaths, EachPathRunsItsOwnCode) {
  EXPECT_EQ(&code_for(conversion_path::portable), &portable::code);
#if VORDAX32_X86_PATHS
  EXPECT_EQ(&code_for(conversion_path::sse2), &sse2::code);
  EXPECT_EQ(&code_for(conversion_path::avx2), &avx2::code);
#endif
}

// Converting through a path runs its code: on a processor that lacks an
// instruction that the path uses, this ends on an illegal instruction. So
// every path that the tool takes for available here converts, as the
// portable one does.
TEST(ConversionPaths, EveryAvailablePathRunsHereAndConvertsAsThePortableOne) {
  std::string listing;
  for (unsigned line = 0; line < 200; ++line) {
    char address[16];
    std::snprintf(address, sizeof address, "%08X", line * 16 + (line == 150 ? 1 : 0));
    listing += address;
    for (unsigned value = 0; value < 16; ++value)
      listing += line == 90 && value == 3 ? " G7" : " A5";
    listing += line % 7 == 0 ? "\r\n" : "\n";
  }
  const testing::conversion_result portable =
      testing::convert_text(listing, testing::default_sizes, conversion_path::portable);
  EXPECT_EQ(portable.bytes.size(), 200u * 16 - 1);
  for (const conversion_path path : testing::available_conversion_paths()) {
    SCOPED_TRACE(conversion_path_name(path));
    EXPECT_TRUE(testing::same_conversion(
        testing::convert_text(listing, testing::default_sizes, path), portable));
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
