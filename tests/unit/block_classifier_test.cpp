// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "block/classified_block.h"
#include "conversion_paths_for_tests.h"
#include "lines/character_classes.h"
#include "test_files.h"

namespace vordax32 {
namespace {

// Bytes from every class, the neighbours of each range above all: a
// classifier that is off by one at a range's edge, takes lowercase or a byte
// 0x80 and above for a digit (0xB0 to 0xB9, 0xC1 to 0xC6 look like digits in
// their low bits), or a control character for a blank, gets one of these wrong.
struct byte_row {
  unsigned char byte;
  unsigned char expected_class;  // 0: no class
  unsigned value;                // the digit's value; 0 for every other byte
};

constexpr unsigned char none = 0;
const byte_row byte_rows[] = {
    {'/', none, 0},
    {'0', class_digit, 0},
    {'1', class_digit, 1},
    {'9', class_digit, 9},
    {':', none, 0},
    {';', none, 0},
    {'<', none, 0},
    {'=', none, 0},
    {'>', none, 0},
    {'?', none, 0},
    {'@', none, 0},
    {'A', class_digit, 10},
    {'B', class_digit, 11},
    {'E', class_digit, 14},
    {'F', class_digit, 15},
    {'G', none, 0},
    {'P', none, 0},
    {'Z', none, 0},
    {'`', none, 0},
    {'a', none, 0},
    {'b', none, 0},
    {'c', none, 0},
    {'d', none, 0},
    {'e', none, 0},
    {'f', none, 0},
    {'g', none, 0},
    {'x', none, 0},
    {0x11, none, 0},
    {0x80, none, 0},
    {0x89, none, 0},
    {0x8A, none, 0},
    {0x8D, none, 0},
    {0xA0, none, 0},
    {0xB0, none, 0},
    {0xB9, none, 0},
    {0xC1, none, 0},
    {0xC6, none, 0},
    {0xE1, none, 0},
    {0xF1, none, 0},
    {0xFF, none, 0},
    {' ', class_blank, 0},
    {'\t', class_blank, 0},
    {'!', none, 0},
    {0x1F, none, 0},
    {0x08, none, 0},
    {'\n', class_line_feed, 0},
    {'\r', class_carriage_return, 0},
    {'\v', none, 0},
    {'\f', none, 0},
    {0x0E, none, 0},
    {0, class_nul, 0},
    {0x01, none, 0},
    {0x1A, class_end_of_data, 0},
    {0x19, none, 0},
    {0x1B, none, 0},
    {0x9A, none, 0},
};

std::string describe(unsigned char byte) {
  return "byte 0x" + std::string{"0123456789ABCDEF"[byte >> 4]} + "0123456789ABCDEF"[byte & 15];
}

TEST(CharacterClasses, EachRowIsClassifiedAsListed) {
  for (const byte_row& row : byte_rows) {
    SCOPED_TRACE(describe(row.byte));
    EXPECT_EQ(character_classes[row.byte], row.expected_class);
    EXPECT_EQ(is_hex_digit(row.byte), row.expected_class == class_digit);
    EXPECT_EQ(digit_value_of[row.byte], row.value);
    if (row.expected_class == class_digit) {
      EXPECT_EQ(hex_digit_value(row.byte), row.value);
    }
  }
}

TEST(CharacterClasses, OnlyTheListedBytesHaveAClass) {
  int classified = 0;
  for (unsigned c = 0; c < 256; ++c) classified += character_classes[c] != 0 ? 1 : 0;
  // digits, blanks, line feed, carriage return, NUL, 0x1A
  EXPECT_EQ(classified, 16 + 2 + 4);
}

// What a block's classification must hold, straight from the table.
classified_block expected_classes(const unsigned char* block) {
  classified_block expected{};
  for (unsigned i = 0; i < block_size; ++i) {
    const unsigned char ch_class = character_classes[block[i]];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (ch_class == class_digit) expected.masks.digits |= bit;
    if (ch_class == class_blank) expected.masks.blanks |= bit;
    if (ch_class == class_line_feed) expected.masks.line_feeds |= bit;
    if (ch_class == class_carriage_return) expected.masks.carriage_returns |= bit;
    if (ch_class == class_nul) expected.masks.nuls |= bit;
    if (ch_class == class_end_of_data) expected.masks.ends_of_data |= bit;
    const unsigned before = i > 0 ? digit_value_of[block[i - 1]] : 0;
    expected.pairs[i] = static_cast<unsigned char>(16 * before + digit_value_of[block[i]]);
  }
  return expected;
}

void expect_classified_as_table(conversion_path path, const unsigned char* block) {
  // Filled with a byte that no field holds, so that each must be written.
  classified_block got;
  std::memset(&got, 0xA5, sizeof got);
  code_for(path).classify(block, got);
  const classified_block expected = expected_classes(block);
  EXPECT_EQ(got.masks.digits, expected.masks.digits);
  EXPECT_EQ(got.masks.blanks, expected.masks.blanks);
  EXPECT_EQ(got.masks.line_feeds, expected.masks.line_feeds);
  EXPECT_EQ(got.masks.carriage_returns, expected.masks.carriage_returns);
  EXPECT_EQ(got.masks.nuls, expected.masks.nuls);
  EXPECT_EQ(got.masks.ends_of_data, expected.masks.ends_of_data);
  for (unsigned i = 0; i < block_size; ++i) {
    EXPECT_EQ(got.pairs[i], expected.pairs[i]) << "pair at " << i;
  }
  EXPECT_EQ(got.pairs[block_size], 0) << "the pair one past the block";
}

class BlockClassifier : public ::testing::TestWithParam<conversion_path> {};

// Every byte at every offset, between neighbours drawn from the rows, with a
// digit before it so that its pair is seen too.
TEST_P(BlockClassifier, ClassifiesEveryByteAtEveryOffsetAsTheTable) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(byte_rows) - 1);
  unsigned char block[block_size + 1];
  for (unsigned c = 0; c < 256; ++c) {
    for (unsigned offset = 0; offset < block_size; ++offset) {
      for (unsigned char& b : block) b = byte_rows[pick(random)].byte;
      if (offset > 0) block[offset - 1] = 'C';
      block[offset] = static_cast<unsigned char>(c);
      SCOPED_TRACE(describe(static_cast<unsigned char>(c)) + " at offset " +
                   std::to_string(offset));
      expect_classified_as_table(GetParam(), block);
      if (HasFailure()) return;
    }
  }
}

TEST_P(BlockClassifier, ClassifiesBlocksOfNeighboursAsTheTable) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(byte_rows) - 1);
  unsigned char block[block_size];
  for (int round = 0; round < 5000 && !HasFailure(); ++round) {
    for (unsigned char& b : block) b = byte_rows[pick(random)].byte;
    expect_classified_as_table(GetParam(), block);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockClassifier,
                         ::testing::ValuesIn(testing::available_conversion_paths()),
                         testing::conversion_path_test_name);

}  // namespace
}  // namespace vordax32
