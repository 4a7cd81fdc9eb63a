// SPDX-License-Identifier: MIT
// Listings run through the whole read loop, each at several buffer sizes: a
// field, a line end or a carriage-return run that straddles a buffer boundary
// must never change what is converted or warned about.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "block/classified_block.h"
#include "conversion_paths_for_tests.h"
#include "engine/batch_conversion.h"
#include "listing_text.h"
#include "test_files.h"
#include "warning_texts.h"

namespace vordax32 {
namespace {

using testing::as_hex;
using testing::buffer_sizes;
using testing::convert_text;

using testing::bad;
using testing::mismatch;

using testing::repeat;

// `text` with blanks added until the next character stands at `column`.
std::string blanks_to(const std::string& text, std::size_t column) {
  return text + std::string(column - text.size(), ' ');
}

// 20 values after address 0: the first line of the rows that place
// something at the end of the first block.
const std::string twenty_values = "0" + repeat(" 01", 20);

// Lines 9, 10, 99, 100, 999 and 1000 warn, every other line is empty.
std::string line_number_boundaries() {
  std::string text;
  for (int line = 1; line <= 1000; ++line) {
    if (line == 9 || line == 10 || line == 999 || line == 1000) text += "0 G";
    if (line == 99 || line == 100) text += "7 G";
    text += '\n';
  }
  return text;
}

struct listing_case {
  std::string name;
  std::string listing;
  std::string bytes;  // as hex pairs
  std::string warnings;
  std::uint64_t lines;  // lines counted in the listing
  // The address that the next line should carry, where the row is about it.
  std::optional<std::uint32_t> expected_address = std::nullopt;
};

std::vector<listing_case> listing_cases() {
  using namespace std::string_literals;
  return {
      {"addresses that follow on", "100 3E 00 C9\n103 01\n", "3E 00 C9 01", "", 2, 0x104},
      {"the count goes on from each line's own address", "10 01 02\n20 03 G 04\n", "01 02 03 04",
       mismatch(2) + bad(2), 2, 0x22},
      {"an address ahead", "100 3E 00 C9\n104 01\n105 02\n", "3E 00 C9 01 02", mismatch(2), 3},
      {"an address behind", "100 3E 00 C9\n102 01\n103 02\n", "3E 00 C9 01 02", mismatch(2), 3},
      {"only the first address is exempt", "x\n\n500 01\n600 02\n", "01 02", mismatch(4), 4},
      {"a line holding only an address", "100\n100 01\n101\n", "01", "", 3},
      {"a bad value between good ones", "100 12 G4 34\n102 05\n", "12 34 05", bad(1), 2},
      {"a bad last field, then blanks", "100 5Z \n", "", bad(1) + bad(1), 1},
      {"a bad last field before the newline", "100 5Z\n", "", bad(1), 1},
      {"two bad fields, each with two blanks", "100 G  G  \n", "", bad(1) + bad(1) + bad(1), 1},
      {"mismatch comes before bad data", "100 01\n200 G 02\n", "01 02", mismatch(2) + bad(2), 2},
      {"a NUL ends the line", "100 01 02\0 03 G\n102 05\n"s, "01 02 05", "", 2},
      {"a line starting with NUL",
       "\0"
       "100 01\n200 02\n"s,
       "02", "", 2},
      {"values wider than a byte", "100 1FF 0 100 ABCDEF12\n", "FF 00 00 12", "", 1},
      {"skipped lines leave the count alone", "100 01\na0 02\n:101 03\n0x101 4\n101 04\n", "01 04",
       "", 5},
      {"the address wraps", "FFFFFFFF 01\n0 02\n", "01 02", "", 2},
      {"nine digits keep the last eight", "FFFFFFFF 01\n100000000 02\n", "01 02", "", 2},
      {"a long field keeps its last eight digits",
       "0 " + repeat("0", 1000) + "12 " + repeat("9", 999) + "1\n", "12 91", "", 1},
      {"a long bad field is one warning", "0 " + repeat("1", 1000) + "G 01\n", "01", bad(1), 1},
      {"tabs and trailing blanks", "\t100\t01 \t 02 \t\n102 03\n", "01 02 03", "", 2},
      {"blank and empty lines are counted", "100 01\n\n   \n\t\n101 02\n300 03\n", "01 02 03",
       mismatch(6), 6},
      {"the last line without a newline", "100 01\n101 02", "01 02", "", 2},
      {"a last line of one digit", "100 01\n7", "01", mismatch(2), 2},
      {"a long line is one line", "0" + repeat(" AB", 300) + "\n12C 01\n999 02 G\n",
       repeat("AB ", 300) + "01 02", mismatch(3) + bad(3), 3},
      {"a line of 511 characters and its newline", "0" + repeat(" 1", 255) + "\n100 01\n",
       repeat("01 ", 255) + "01", mismatch(2), 2},
      {"a line of 256 fields gives 255 bytes", "0" + repeat(" 5", 255) + "\n",
       repeat("05 ", 254) + "05", "", 1, 255},
      {"CR LF line ends", "100 01\r\n101 02\r\n200 03\r\n", "01 02 03", mismatch(3), 3},
      {"bare CR line ends", "100 01\r101 02\r200 03\r", "01 02 03", mismatch(3), 3},
      {"a CR inside a line ends it", "100 3E\r00\n", "3E", mismatch(2), 2},
      {"a run of CRs and its newline are one line end", "100 01\r\r\r\n200 02\n", "01 02",
       mismatch(2), 2},
      {"LF then CR are two line ends", "100 01\n\r200 02\n", "01 02", mismatch(3), 3},
      {"CR LF pairs in a row", "100 01\r\n\r\n\r\n200 02", "01 02", mismatch(4), 4},
      {"0x1A ends the data",
       "100 01\n101 02\x1A"
       "300 03\n",
       "01 02", "", 2},
      {"0x1A at the start",
       "\x1A"
       "100 01\n",
       "", "", 0},
      {"CR before 0x1A", "100 01\r\x1A\n200 02\n", "01", "", 1},
      {"an empty listing", "", "", "", 0},
      {"warnings at the line numbers where digits are added", line_number_boundaries(), "",
       bad(9) + bad(10) + mismatch(99) + bad(99) + bad(100) + mismatch(999) + bad(999) + bad(1000),
       1000},
      {"a long line after a longer one",
       "0" + repeat(" AB", 50000) + "\nC350" + repeat(" CD", 30000) + "\n",
       repeat("AB ", 50000) + repeat("CD ", 29999) + "CD", "", 2},
      {"a field cut by a NUL, then more fields",
       "100 1\0"
       "2 G\n101 03\n"s,
       "01 03", "", 2},
      {"CR then LF with blanks between are two line ends", "100 01\r \n101 02\n", "01 02", "", 3},
      {"a bad last field ending a block, blanks in the next",
       blanks_to(twenty_values, block_size - 1) + "G \n14" + repeat(" AA", 30) + "\n",
       repeat("01 ", 20) + repeat("AA ", 29) + "AA", bad(1) + bad(1), 2},
      {"a long line of good and bad fields", "0" + repeat(" 01 G", 40) + "\n",
       repeat("01 ", 39) + "01", repeat(bad(1), 40), 1},
      {"a last line of blanks in a block with a bad field",
       "0 G\n" + std::string(block_size - 4, ' '), "", bad(1), 2},
      {"a nine-digit address inside a block",
       "0 01 02 03 04 05 06\n100000006" + repeat(" 07", 20) + "\n",
       "01 02 03 04 05 06 " + repeat("07 ", 19) + "07", "", 2},
      {"an eight-digit address inside a block",
       "0 01 02 03 04 05 06\n10000006" + repeat(" 07", 20) + "\n",
       "01 02 03 04 05 06 " + repeat("07 ", 19) + "07", mismatch(2), 2},
      {"a nine-digit address that ends a block",
       blanks_to("0 01 02\n", block_size - 9) + "130000002 03\n30000003" + repeat(" 04", 20) + "\n",
       "01 02 03 " + repeat("04 ", 19) + "04", mismatch(2), 3},
      {"a block of nothing but blanks after a line end ends the listing",
       blanks_to(twenty_values, block_size - 1) + "\n" + std::string(block_size, ' '),
       repeat("01 ", 19) + "01", "", 2},
      {"a bad field, blanks, then CR", "100 G \r100 01\n", "01", bad(1) + bad(1), 2},
      {"a bad field, blanks, then NUL", "100 G \0 junk\n100 01\n"s, "01", bad(1) + bad(1), 2},
      {"a lone newline", "\n", "", "", 1},
      {"an eight-digit address in a block, every digit counting",
       "12FFFFF0" + repeat(" 01", 20) + "\n13000004" + repeat(" 02", 20) + "\n",
       repeat("01 ", 20) + repeat("02 ", 19) + "02", "", 2},
      // Addresses that cross from the first block into the second, with seven
      // and with eight of their digits in the second.
      {"an address with seven digits after a block's end",
       blanks_to(twenty_values, block_size - 2) + "\n12345678 02\n12345679" + repeat(" 03", 20) +
           "\n",
       repeat("01 ", 20) + "02 " + repeat("03 ", 19) + "03", mismatch(2), 3},
      {"an address with eight digits after a block's end",
       blanks_to(twenty_values, block_size - 2) + "\n123456788 02\n23456789" + repeat(" 03", 20) +
           "\n",
       repeat("01 ", 20) + "02 " + repeat("03 ", 19) + "03", mismatch(2), 3},
      // The address fills the first two blocks and ends in the third; its last
      // eight digits start in the second.
      {"an address longer than a block",
       "1" + repeat("0", 2 * block_size - 8) + "12345675 01\n12345676 02\n", "01 02", "", 2},
      // A bad field ends the first block, and the second is a blank and then
      // the start of a value of 64 digits.
      {"a bad field that ends where the next block's first blank is",
       blanks_to(twenty_values, block_size - 2) + "1G " + repeat("1", block_size - 1) + "2\n",
       repeat("01 ", 20) + "12", bad(1), 1},
      // The address 13 crosses into the second block, which holds a bad field;
      // the one-digit value 5 ends that block, and its byte owes nothing to
      // the address read before it.
      {"a one-digit value ending a block after an address from the block before",
       blanks_to("0" + repeat(" 01", 19) + "\n0000013 G" + repeat(" 01", 19), 2 * block_size - 1) +
           "5\n",
       repeat("01 ", 38) + "05", bad(2), 2},
  };
}

// A UTF-8 byte-order mark (EF BB BF) that opens the listing is no part of it;
// anywhere else, and any part of one, is text. (Through a pipe that hands it
// on a byte at a time: tests/cli/cases/byte_order_mark_through_a_pipe.)
std::vector<listing_case> byte_order_mark_cases() {
  const std::string mark = "\xEF\xBB\xBF";
  return {
      {"the mark, then a line", mark + "100 01\n101 02\n", "01 02", "", 2},
      {"the mark, then blanks", mark + "  \t100 01\n", "01", "", 1},
      {"the mark alone", mark, "", "", 0},
      {"the mark, then 0x1A", mark + "\x1A" + "100 01\n", "", "", 0},
      {"the mark, then a last line without a line end", mark + "100 01", "01", "", 1},
      {"half a mark", "\xEF\xBB" + std::string("100 01\n101 02\n"), "02", "", 2},
      {"a mark of other bytes", "\xEF\xBB\xBE" + std::string("100 01\n"), "", "", 1},
      {"the mark on line 2", "100 01\n" + mark + "101 02\n102 03\n", "01 03", mismatch(3), 3},
      {"the mark, then a line longer than a buffer", mark + "0" + repeat(" AB", 100) + "\n",
       repeat("AB ", 99) + "AB", "", 1},
  };
}

struct conversion_setup {
  buffer_sizes sizes;
  conversion_path path;
  std::string name;
};

std::vector<conversion_setup> setups() {
  std::vector<conversion_setup> all;
  for (const conversion_path path : testing::available_conversion_paths()) {
    for (const buffer_sizes sizes :
         {buffer_sizes{1, 1}, buffer_sizes{2, 2}, buffer_sizes{3, 1}, buffer_sizes{7, 3},
          buffer_sizes{64, 255}, buffer_sizes{65, 4096}, buffer_sizes{100, 33},
          buffer_sizes{64, 30}, testing::default_sizes}) {
      all.push_back({sizes, path,
                     std::string(conversion_path_name(path)) + "_input_" +
                         std::to_string(sizes.input) + "_output_" + std::to_string(sizes.output)});
    }
  }
  return all;
}

void PrintTo(const conversion_setup& setup, std::ostream* os) { *os << setup.name; }

class ListingConversion : public ::testing::TestWithParam<conversion_setup> {
 protected:
  // Converts each row with this setup and expects what the row says.
  void expect_rows(const std::vector<listing_case>& rows) const {
    for (const listing_case& row : rows) {
      SCOPED_TRACE("listing: " + row.name);
      const testing::conversion_result result =
          convert_text(row.listing, GetParam().sizes, GetParam().path);
      EXPECT_EQ(result.outcome, conversion_outcome::completed);
      EXPECT_EQ(as_hex(result.bytes), row.bytes);
      EXPECT_EQ(result.warnings, row.warnings);
      EXPECT_EQ(result.state.bytes_converted, result.bytes.size());
      EXPECT_EQ(result.state.line_number, row.lines + 1);
      if (row.expected_address) {
        EXPECT_EQ(result.state.expected_address, *row.expected_address);
      }
    }
  }
};

TEST_P(ListingConversion, ConvertsEveryListingAlike) { expect_rows(listing_cases()); }

TEST_P(ListingConversion, DropsAByteOrderMarkThatOpensTheListing) {
  expect_rows(byte_order_mark_cases());
}

INSTANTIATE_TEST_SUITE_P(PathsAndBufferSizes, ListingConversion, ::testing::ValuesIn(setups()),
                         [](const ::testing::TestParamInfo<conversion_setup>& info) {
                           return info.param.name;
                         });

TEST(LineConversion, CountsGoPastFourGigabytesWithoutWrapping) {
  conversion_state start = start_conversion();
  start.line_number = 0x100000005;
  start.bytes_converted = 0xFFFFFFFF;
  const testing::conversion_result result =
      convert_text("5 01 G\n", testing::default_sizes, best_conversion_path(), start);
  EXPECT_EQ(result.outcome, conversion_outcome::completed);
  EXPECT_EQ(as_hex(result.bytes), "01");
  EXPECT_EQ(result.state.bytes_converted, 0x100000000u);
  EXPECT_EQ(result.state.line_number, 0x100000006u);
  EXPECT_EQ(result.warnings, bad(0x100000005));
}

}  // namespace
}  // namespace vordax32
