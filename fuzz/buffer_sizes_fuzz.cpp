// SPDX-License-Identifier: MIT
// The same listing converted on every conversion path and through
// buffers of different sizes must give the same bytes, the same warnings and
// the same line count: the portable path is the reference for the SIMD ones,
// and a line, a field, a CR LF pair or a 0x1A that straddles a buffer or block
// boundary may never change the result. An output buffer smaller than a block
// keeps the whole listing on the character reader, which is compared too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.h"
#include "test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vordax32;
  const std::string_view listing(reinterpret_cast<const char*>(data), size);
  const testing::conversion_result reference =
      testing::convert_text(listing, testing::default_sizes, conversion_path::portable);
  for (const conversion_path path : {conversion_path::sse2, conversion_path::avx2}) {
    if (!conversion_path_available(path)) continue;
    const testing::conversion_result result =
        testing::convert_text(listing, testing::default_sizes, path);
    fuzzing::check_same(result, reference, "the conversion path");
  }
  constexpr testing::buffer_sizes others[] = {{1, 1},   {2, 3},     {3, 7},    {7, 2},   {64, 16},
                                              {64, 64}, {65, 4096}, {127, 33}, {100, 31}};
  for (const testing::buffer_sizes sizes : others) {
    const testing::conversion_result result =
        testing::convert_text(listing, sizes, best_conversion_path());
    fuzzing::check_same(result, reference, "the buffer sizes");
  }
  return 0;
}
