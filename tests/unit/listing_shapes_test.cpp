// SPDX-License-Identifier: MIT
// Every listing shape, placed at every offset of a block and cut by buffers of
// every awkward size, converts to the same bytes and warnings on every
// conversion path and on the character reader alone (which an output buffer
// too small for a block forces).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "conversion_paths_for_tests.h"
#include "listing_text.h"
#include "same_conversion.h"
#include "test_files.h"
#include "warning_texts.h"

namespace vordax32 {
namespace {

using testing::hex;
using testing::same_conversion;

using testing::bad;
using testing::mismatch;

// How a shape lays out the payload.
struct shape {
  const char* name;
  unsigned per_line;  // values a line; 0: all on one line
  const char* line_end;
  const char* blanks[4];   // between fields, taken in turn
  int address_digits;      // 0: as few as the address needs
  const char* before_end;  // after the last field
  bool wrong_addresses;    // every address 0
  const char* bad_field;   // put after the first value of every line
};

const shape shapes[] = {
    {"usual", 16, "\n", {" ", " ", " ", " "}, 8, "", false, nullptr},
    {"values_32", 32, "\n", {" ", " ", " ", " "}, 8, "", false, nullptr},
    {"values_8", 8, "\n", {" ", " ", " ", " "}, 8, "", false, nullptr},
    {"one_line", 0, "\n", {" ", " ", " ", " "}, 8, "", false, nullptr},
    {"crlf", 16, "\r\n", {" ", " ", " ", " "}, 8, "", false, nullptr},
    {"bare_cr", 16, "\r", {" ", " ", " ", " "}, 8, "", false, nullptr},
    {"cr_runs", 16, "\r\r\n", {" ", " ", " ", " "}, 8, "", false, nullptr},
    {"tabs", 16, "\n", {"\t", "\t", "\t", "\t"}, 8, "", false, nullptr},
    {"two_spaces", 16, "\n", {"  ", "  ", "  ", "  "}, 8, "", false, nullptr},
    {"mixed_blanks", 16, "\n", {" ", "\t", "  ", " \t "}, 8, "", false, nullptr},
    {"short_addresses", 16, "\n", {" ", " ", " ", " "}, 0, "", false, nullptr},
    {"trailing_blank", 16, "\n", {" ", " ", " ", " "}, 8, " ", false, nullptr},
    {"od_like", 16, "\n", {" ", " ", " ", " "}, 7, "", false, nullptr},
    {"mismatch_every_line", 16, "\n", {" ", " ", " ", " "}, 8, "", true, nullptr},
    {"bad_field_every_line", 16, "\n", {" ", " ", " ", " "}, 8, "", false, "XY"},
    {"bad_field_then_blank", 16, "\n", {" ", " ", " ", " "}, 8, " G ", false, nullptr},
    {"lowercase_field", 16, "\n", {" ", " ", " ", " "}, 8, "", false, "3e"},
    {"long_fields", 16, "\n", {" ", " ", " ", " "}, 8, "", false, "00000000000000000000"},
};

struct made_listing {
  std::string text;
  std::string bytes;
  std::string warnings;
  std::uint64_t lines;
};

// `leading` blanks before the first address move the whole listing along.
made_listing make(const shape& s, const std::string& payload, std::size_t leading) {
  made_listing made{std::string(leading, ' '), "", "", 0};
  const std::size_t per_line = s.per_line == 0 ? payload.size() : s.per_line;
  for (std::size_t start = 0; start < payload.size(); start += per_line) {
    const std::uint64_t line = ++made.lines;
    const auto address = static_cast<unsigned>(s.wrong_addresses ? 0 : made.bytes.size());
    made.text += s.address_digits == 0 ? hex(address, address < 16    ? 1
                                                      : address < 256 ? 2
                                                                      : 3)
                                       : hex(address, s.address_digits);
    if (s.wrong_addresses && line > 1) made.warnings += mismatch(line);
    int blank = 0;
    for (std::size_t i = start; i < start + per_line && i < payload.size(); ++i) {
      made.text += s.blanks[blank++ % 4];
      made.text += hex(static_cast<unsigned char>(payload[i]), 2);
      made.bytes += payload[i];
      if (i == start && s.bad_field != nullptr) {
        made.text += s.blanks[blank++ % 4];
        made.text += s.bad_field;
        if (std::string(s.bad_field)[0] == '0') {
          made.bytes += '\0';  // a long valid field: its last two digits
        } else {
          made.warnings += bad(line);
        }
      }
    }
    made.text += s.before_end;
    if (std::string(s.before_end) == " G ") made.warnings += bad(line) + bad(line);
    made.text += s.line_end;
  }
  return made;
}

std::string payload_of(std::size_t size) {
  std::string payload;
  unsigned x = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245 + 12345;
    payload += static_cast<char>(x >> 23);
  }
  return payload;
}

class ListingShapes : public ::testing::TestWithParam<conversion_path> {};

TEST_P(ListingShapes, EveryShapeAtEveryOffsetConvertsExactly) {
  const std::string payload = payload_of(203);
  constexpr testing::buffer_sizes sizes[] = {
      testing::default_sizes, {64, 4096}, {65, 4096}, {127, 33}, {200, 4096}, {64, 16}};
  for (const shape& s : shapes) {
    for (std::size_t leading = 0; leading <= 64; ++leading) {
      const made_listing listing = make(s, payload, leading);
      for (const testing::buffer_sizes size : sizes) {
        SCOPED_TRACE(std::string("shape ") + s.name + ", " + std::to_string(leading) +
                     " leading blanks, input buffer " + std::to_string(size.input) +
                     ", output buffer " + std::to_string(size.output));
        const testing::conversion_result result =
            testing::convert_text(listing.text, size, GetParam());
        ASSERT_EQ(result.outcome, conversion_outcome::completed);
        ASSERT_EQ(testing::as_hex(result.bytes), testing::as_hex(listing.bytes));
        ASSERT_EQ(result.warnings, listing.warnings);
        ASSERT_EQ(result.state.line_number, listing.lines + 1);
      }
    }
  }
}

// A 0x1A anywhere ends the listing there, whatever the tier or the walk was
// doing: every shape converts as if it ended at the marker.
TEST_P(ListingShapes, AnEndOfDataMarkerAnywhereEndsTheListingThere) {
  const std::string payload = payload_of(60);
  for (const shape& s : shapes) {
    const made_listing listing = make(s, payload, 0);
    for (std::size_t at = 0; at <= listing.text.size(); at += 3) {
      SCOPED_TRACE(std::string("shape ") + s.name + ", 0x1A at " + std::to_string(at));
      const std::string before = listing.text.substr(0, at);
      const testing::conversion_result expected =
          testing::convert_text(before, testing::default_sizes, GetParam());
      ASSERT_TRUE(same_conversion(testing::convert_text(before + "\x1A" + listing.text.substr(at),
                                                        testing::default_sizes, GetParam()),
                                  expected));
    }
  }
}

// Listings made of random pieces: fields of one to ten digits, runs of
// blanks, every kind of line end, now and then a character of no class, a NUL
// or a lowercase digit. An output buffer smaller than a block keeps the
// character reader on its own, which every path must agree with.
std::string random_listing(std::mt19937& random) {
  static const char* const pieces[] = {" ",  "\t",     "  ", " \t ", "\n",   "\r\n",
                                       "\r", "\r\r\n", "G",  "e",    "\xB0", ":"};
  std::uniform_int_distribution<int> kind(0, 99);
  std::uniform_int_distribution<int> digits(1, 10);
  std::uniform_int_distribution<int> digit(0, 15);
  std::uniform_int_distribution<std::size_t> length(100, 1500);
  std::string text;
  const std::size_t size = length(random);
  while (text.size() < size) {
    const int k = kind(random);
    if (k < 55) {
      for (int n = digits(random); n > 0; --n) text += "0123456789ABCDEF"[digit(random)];
    } else if (k < 85) {
      text += pieces[k % 4];
    } else if (k < 95) {
      text += pieces[4 + k % 4];
    } else if (k < 99) {
      text += pieces[8 + k % 4];
    } else {
      text += '\0';
    }
  }
  return text;
}

TEST_P(ListingShapes, RandomListingsConvertAsByTheCharacterReader) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 1500; ++round) {
    const std::string listing = random_listing(random);
    const testing::conversion_result expected = testing::by_the_character_reader(listing);
    for (const testing::buffer_sizes size :
         {testing::default_sizes, testing::buffer_sizes{100, 4096}}) {
      ASSERT_TRUE(same_conversion(testing::convert_text(listing, size, GetParam()), expected))
          << "round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ListingShapes,
                         ::testing::ValuesIn(testing::available_conversion_paths()),
                         testing::conversion_path_test_name);

}  // namespace
}  // namespace vordax32
