// SPDX-License-Identifier: MIT
// The conversion paths that this build and this processor can take
// (conversion_path_available), and a name for each, for tests that run once
// a path.
#ifndef VORDAX32_TESTS_UNIT_CONVERSION_PATHS_FOR_TESTS_H_
#define VORDAX32_TESTS_UNIT_CONVERSION_PATHS_FOR_TESTS_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/conversion_paths.h"

namespace vordax32::testing {

inline std::vector<conversion_path> available_conversion_paths() {
  std::vector<conversion_path> paths;
  for (const conversion_path path :
       {conversion_path::portable, conversion_path::sse2, conversion_path::avx2}) {
    if (conversion_path_available(path)) paths.push_back(path);
  }
  return paths;
}

inline std::string conversion_path_test_name(
    const ::testing::TestParamInfo<conversion_path>& info) {
  return conversion_path_name(info.param);
}

}  // namespace vordax32::testing

namespace vordax32 {
inline void PrintTo(conversion_path path, std::ostream* os) { *os << conversion_path_name(path); }
}  // namespace vordax32

#endif  // VORDAX32_TESTS_UNIT_CONVERSION_PATHS_FOR_TESTS_H_
