// SPDX-License-Identifier: MIT
// The whole conversion on arbitrary bytes: it ends, writes exactly the bytes
// it counts, counts every line, and warns only about lines that exist.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.h"
#include "test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vordax32;
  const std::string_view listing(reinterpret_cast<const char*>(data), size);
  const testing::conversion_result result = testing::convert_text(listing, {4096, 4096});

  const std::uint64_t lines = fuzzing::count_lines(listing);
  fuzzing::check(result.outcome == conversion_outcome::completed, "the conversion failed");
  fuzzing::check(result.bytes.size() == result.state.bytes_converted,
                 "the bytes written differ from the count reported");
  fuzzing::check(result.bytes.size() <= size / 2, "more bytes than the text can hold");
  fuzzing::check(result.state.line_number == lines + 1, "the line count is wrong");
  fuzzing::check_warnings(result.warnings, lines);
  return 0;
}
