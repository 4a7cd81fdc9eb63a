// SPDX-License-Identifier: MIT
// The ways of scanning blocks that this build and this processor can take, for
// tests that run once a path.
#ifndef VORDAX32_TESTS_UNIT_SCAN_PATHS_H_
#define VORDAX32_TESTS_UNIT_SCAN_PATHS_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex_field_scanner.h"

namespace vordax32::testing {

inline std::vector<scan_path> available_scan_paths() {
  std::vector<scan_path> paths;
  for (const scan_path path : {scan_path::portable, scan_path::sse2, scan_path::avx2}) {
    if (scan_path_available(path)) paths.push_back(path);
  }
  return paths;
}

inline std::string scan_path_test_name(const ::testing::TestParamInfo<scan_path>& info) {
  return scan_path_name(info.param);
}

}  // namespace vordax32::testing

namespace vordax32 {
inline void PrintTo(scan_path path, std::ostream* os) { *os << scan_path_name(path); }
}  // namespace vordax32

#endif  // VORDAX32_TESTS_UNIT_SCAN_PATHS_H_
