// SPDX-License-Identifier: MIT
// Listings as the template tier takes them, with damage, in one of two forms:
// - one layout: the input's first line (up to its first newline) repeated
//   40 times, then each pair of bytes after it puts a byte (the second) at a
//   place (the first, times 7) in the listing;
// - a few layouts that alternate: when the input starts with two to six
//   lines and then an empty line, those lines are the layouts. The byte after
//   the empty line sets how long each runs (1 to 16 lines) before the next
//   takes over, for 96 lines in all. The damage pairs follow that byte, and
//   each place is counted on from the one before, so that damage reaches
//   every line.
// On every path and through buffers of different sizes, the bytes, the
// warnings and the line count must be those of the character reader alone.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "test_files.h"

namespace {

constexpr std::size_t longest_layout = 300;
constexpr std::size_t most_layouts = 6;

struct templated_listing {
  std::array<std::string_view, most_layouts> layouts;
  std::size_t layout_count = 0;
  std::size_t lines = 40;
  std::size_t run = 40;
  std::string_view damage;
  bool damage_moves_on = false;
};

// Reads the input as one of the two forms, or returns a listing of no
// layouts when its lines are too long to be templates.
templated_listing read_input(std::string_view input) {
  templated_listing read{};
  const std::size_t first_end = input.find('\n');
  if (first_end == std::string_view::npos || first_end > longest_layout) return read;
  std::size_t start = 0;
  while (read.layout_count < most_layouts) {
    const std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos || end - start > longest_layout) break;
    if (end == start) {
      if (read.layout_count < 2 || end + 1 >= input.size()) break;
      read.lines = 96;
      read.run = 1 + std::size_t{static_cast<unsigned char>(input[end + 1])} % 16;
      read.damage = input.substr(end + 2);
      read.damage_moves_on = true;
      return read;
    }
    read.layouts[read.layout_count++] = input.substr(start, end + 1 - start);
    start = end + 1;
  }
  read = templated_listing{};
  read.layouts[0] = input.substr(0, first_end + 1);
  read.layout_count = 1;
  read.damage = input.substr(first_end + 1);
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vordax32;
  const templated_listing read =
      read_input(std::string_view(reinterpret_cast<const char*>(data), size));
  if (read.layout_count == 0) return 0;
  std::string listing;
  for (std::size_t line = 0; line < read.lines; ++line) {
    listing += read.layouts[line / read.run % read.layout_count];
  }
  std::size_t place = 0;
  for (std::size_t at = 0; at + 1 < read.damage.size(); at += 2) {
    const std::size_t step = std::size_t{static_cast<unsigned char>(read.damage[at])} * 7;
    place = ((read.damage_moves_on ? place : 0) + step) % listing.size();
    listing[place] = read.damage[at + 1];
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
