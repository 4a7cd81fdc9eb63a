/*
 * Checks the character predicates and the field scanner on short texts held in memory. The
 * predicates are compared with plain lists of characters for all 256 byte values. The scanner's
 * tests wrap a text in a cursor, make one call on it, and compare how far the cursor moved with
 * the expected offset, and for hex fields the status and value too.
 */
#include "hex_field_scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vordax32 {
namespace {

// The scanner over a string held in memory; std::string keeps the NUL after it.
struct text_cursor {
  // The cursor points into this object's own string, not into the argument, so a copy of the
  // object would still point into the original's string.
  explicit text_cursor(std::string_view text) : text(text) {
    c = cursor_over(reinterpret_cast<const unsigned char*>(this->text.c_str()), this->text.size());
  }
  std::size_t offset() const {
    return static_cast<std::size_t>(c.at - reinterpret_cast<const unsigned char*>(text.c_str()));
  }
  std::string text;
  cursor c{};
};

TEST(CharacterClasses, EveryByteIsClassifiedAsListed) {
  const std::string_view blanks(" \t");
  // The length is spelled out because a view made from the bare literal would end at the NUL and
  // hold the line feed alone.
  const std::string_view line_ends("\n\0", 2);
  const std::string_view digits("0123456789ABCDEF");
  for (unsigned c = 0; c < 256; ++c) {
    const auto ch = static_cast<char>(c);
    SCOPED_TRACE("byte " + std::to_string(c));
    EXPECT_EQ(is_blank(static_cast<unsigned char>(c)), blanks.find(ch) != std::string_view::npos);
    EXPECT_EQ(is_line_end(static_cast<unsigned char>(c)),
              line_ends.find(ch) != std::string_view::npos);
    EXPECT_EQ(is_hex_digit(static_cast<unsigned char>(c)),
              digits.find(ch) != std::string_view::npos);
  }
  // A digit's place in the list is its value: 'A' stands at index 10.
  for (unsigned value = 0; value < 16; ++value) {
    EXPECT_EQ(hex_digit_value(static_cast<unsigned char>(digits[value])), value);
  }
}

// No row's digits read as this value, so finding it afterwards shows that nothing was stored.
constexpr std::uint32_t untouched = 0xDEADBEEF;

struct field_case {
  std::string_view text;
  field_status status;
  std::uint32_t value;  // `untouched` where read_hex_field must not write it
  std::size_t cursor_after;
};

// A field that starts with digits but runs into another character is rejected, yet its digits are
// still stored: "0x10" gives 0 and leaves the cursor on the x, at 1. In "123456789 " the leading 1
// drops out of the 32 bits, leaving 0x23456789. The literal "\xB0" "12" is split because the hex
// escape would otherwise take in the digits after it.
const field_case field_cases[] = {
    {"  100 ", field_read, 0x100, 6},
    {"100 \t 2", field_read, 0x100, 6},  // every blank after a valid field is skipped
    {"7F\n", field_read, 0x7F, 2},
    {"7F", field_read, 0x7F, 2},  // the NUL that ends the text ends the field
    {"0", field_read, 0, 1},
    {"3e", no_field, 3, 1},  // lowercase is not a digit: the field runs into it
    {"0x10", no_field, 0, 1},
    {"100:", no_field, 0x100, 3},
    {"12\r", no_field, 0x12, 2},  // carriage return is neither blank nor line end
    {"12\xB0", no_field, 0x12, 2},
    {"G5", no_field, untouched, 0},
    {"\xB0"
     "12",
     no_field, untouched, 0},
    {"   \n", no_field, untouched, 3},
    {"   ", no_field, untouched, 3},
    {"123456789 ", field_read, 0x23456789, 10},  // only the last eight digits count
    {"FFFFFFFFF", field_read, 0xFFFFFFFF, 9},
    {"00000000100", field_read, 0x100, 11},
    {"1FF", field_read, 0x1FF, 3},
};

TEST(ReadHexField, ReadsOrRejectsEachField) {
  for (const field_case& row : field_cases) {
    SCOPED_TRACE(::testing::Message() << "text \"" << row.text << "\"");
    text_cursor t(row.text);
    // Set afresh for each row, so that a value from the row before cannot pass for this one's.
    std::uint32_t value = untouched;
    EXPECT_EQ(read_hex_field(t.c, value), row.status);
    EXPECT_EQ(value, row.value);
    EXPECT_EQ(t.offset(), row.cursor_after);
  }
}

TEST(ReadHexField, NulInsideTheTextEndsAField) {
  text_cursor t(std::string_view("AB\0CD", 5));
  std::uint32_t value = untouched;
  EXPECT_EQ(read_hex_field(t.c, value), field_read);
  EXPECT_EQ(value, 0xABu);
  EXPECT_EQ(t.offset(), 2u);
}

struct skip_case {
  std::string_view text;
  std::size_t cursor_after;
};

TEST(SkipField, StopsOnTheFirstBlankOrLineEnd) {
  // A carriage return does not end a field here: "a\rb\tc" is skipped up to the tab, at 3.
  const skip_case cases[] = {
      {"1G2 x", 3}, {" x", 0}, {"\tx", 0}, {"\n", 0}, {"G\n", 1}, {"GHI", 3}, {"a\rb\tc", 3},
  };
  for (const skip_case& row : cases) {
    SCOPED_TRACE(::testing::Message() << "text \"" << row.text << "\"");
    text_cursor t(row.text);
    skip_field(t.c);
    EXPECT_EQ(t.offset(), row.cursor_after);
  }
}

TEST(SkipBlanks, NeverPassesALineEnd) {
  // The blank after the line feed must stay unread, so the cursor stops at 3, not 5.
  text_cursor t(" \t \n 5");
  skip_blanks(t.c);
  EXPECT_EQ(t.offset(), 3u);
}

}  // namespace
}  // namespace vordax32
