// SPDX-License-Identifier: MIT
// The unit tests' main: GoogleTest's, and a record of every test that skips,
// with its reason, in the folder that VORDAX32_SKIPPED_FOLDER names (one file
// a test), for the list that ends a ctest run (tests/skipped_tests.cmake).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class skip_recorder : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const ::testing::TestResult& result = *test.result();
    const char* const folder = std::getenv("VORDAX32_SKIPPED_FOLDER");
    if (!result.Skipped() || folder == nullptr) return;
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
      if (result.GetTestPartResult(i).skipped()) reason = result.GetTestPartResult(i).message();
    }
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    std::ofstream(std::string(folder) + "/" + name) << reason << '\n';
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new skip_recorder);
  return RUN_ALL_TESTS();
}
