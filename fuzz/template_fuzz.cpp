// SPDX-License-Identifier: MIT
// Listings of one line repeated, as the template tier takes them, with
// damage: the input's first line (up to its first newline) is the layout,
// repeated 40 times, and each pair of bytes after it puts a byte (the
// second) at a place (the first, times 7) in the listing. On every path and
// through buffers of different sizes, the bytes, the warnings and the line
// count must be those of the character reader alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vordax32;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos || line_end > 300) return 0;
  std::string listing;
  for (int line = 0; line < 40; ++line) listing += input.substr(0, line_end + 1);
  for (std::size_t at = line_end + 1; at + 1 < input.size(); at += 2) {
    listing[std::size_t{static_cast<unsigned char>(input[at])} * 7 % listing.size()] =
        input[at + 1];
  }
  const testing::conversion_result reference =
      testing::convert_text(listing, {64, 16}, conversion_path::portable);
  for (const conversion_path path :
       {conversion_path::portable, conversion_path::sse2, conversion_path::avx2}) {
    if (!conversion_path_available(path)) continue;
    for (const testing::buffer_sizes sizes :
         {testing::default_sizes, testing::buffer_sizes{200, 4096},
          testing::buffer_sizes{4096, 60}}) {
      const testing::conversion_result result = testing::convert_text(listing, sizes, path);
      fuzzing::check_same(result, reference, "the tiers in front of the character reader");
    }
  }
  return 0;
}
