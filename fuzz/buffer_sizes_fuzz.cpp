// The same listing converted through buffers of different sizes must give the
// same bytes and the same warnings: a line, a field, a CR LF pair or a 0x1A
// that straddles a buffer boundary may never change the result. The smallest
// buffers also keep every line off the fast paths, so this compares those
// with the general one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.h"
#include "test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vordax32;
  const std::string_view listing(reinterpret_cast<const char*>(data), size);
  const testing::conversion_result reference = testing::convert_text(listing);
  constexpr testing::buffer_sizes others[] = {{1, 1}, {2, 3}, {3, 7}, {7, 2}, {64, 16}, {64, 64}};
  for (const testing::buffer_sizes sizes : others) {
    const testing::conversion_result result = testing::convert_text(listing, sizes);
    fuzzing::check(result.bytes == reference.bytes, "the bytes depend on the buffer sizes");
    fuzzing::check(result.warnings == reference.warnings,
                   "the warnings depend on the buffer sizes");
    fuzzing::check(result.state.line_number == reference.state.line_number,
                   "the line count depends on the buffer sizes");
  }
  return 0;
}
