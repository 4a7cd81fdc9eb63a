// SPDX-License-Identifier: MIT
// Listings whose lines repeat a layout, as the template tier takes them, and
// break it in every way: each must convert on every path and through buffers
// of every awkward size exactly as on the character reader alone (which an
// output buffer too small for a block forces).
#include "tier/template_tier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "conversion_paths_for_tests.h"
#include "listing_text.h"
#include "same_conversion.h"
#include "test_files.h"
#include "tier/line_template.h"

namespace vordax32 {
namespace {

using testing::by_the_character_reader;
using testing::hex;
using testing::same_conversion;

// A layout of lines: the address's width, the blanks between fields, the
// values a line and the line end.
struct layout {
  int address_digits;
  const char* blank;
  unsigned values;
  const char* line_end;
};

constexpr layout usual{8, " ", 16, "\n"};
constexpr unsigned usual_length = 8 + 16 * 3 + 1;  // the address, 16 values, the line feed

// `count` lines of `l`, their addresses following on from `address`.
std::string lines_of(const layout& l, unsigned count, unsigned& address) {
  std::string text;
  for (unsigned line = 0; line < count; ++line) {
    text += hex(address, l.address_digits);
    for (unsigned v = 0; v < l.values; ++v) {
      text += l.blank;
      text += hex((address + v) * 37 % 256, 2);
    }
    address += l.values;
    text += l.line_end;
  }
  return text;
}

std::string lines_of(const layout& l, unsigned count) {
  unsigned address = 0;
  return lines_of(l, count, address);
}

// Converts `listing` on every path this build and processor have, through
// buffers that cut it at every kind of place (or, with `few_sizes`, through
// the tool's own and one that cuts both text and bytes short), and expects
// what the character reader alone gives.
void expect_as_by_the_character_reader(const std::string& listing, bool few_sizes = false) {
  const testing::conversion_result expected = by_the_character_reader(listing);
  const std::vector<testing::buffer_sizes> all_sizes{
      testing::default_sizes, {129, 300}, {300, 4096}, {4096, 60}, {4096, 100}};
  const std::size_t size_count = few_sizes ? 2 : all_sizes.size();
  for (const conversion_path path : testing::available_conversion_paths()) {
    for (std::size_t s = 0; s < size_count; ++s) {
      const testing::buffer_sizes sizes = all_sizes[s];
      SCOPED_TRACE(::testing::Message() << conversion_path_name(path) << ", input buffer "
                                        << sizes.input << ", output buffer " << sizes.output);
      ASSERT_TRUE(same_conversion(testing::convert_text(listing, sizes, path), expected));
    }
  }
}

// One character of each class, and of none, to put where the layout has
// another.
const char replacements[] = {'7', 'C', 'c', ' ', '\t', '\0', '\n', '\r', '\x1A', '\xB5', 'G', ':'};

// The usual layout, with CR LF too, and one with bad fields, one of them last
// with blanks after it, which owes a warning more.
std::vector<std::string> layouts_to_break() {
  std::string bad_fields;
  for (unsigned line = 0; line < 12; ++line) bad_fields += hex(line, 4) + " 01 G 02 XY  \n";
  return {lines_of(usual, 12), lines_of({8, " ", 16, "\r\n"}, 12), bad_fields};
}

TEST(TemplateTier, ALayoutBrokenAtEachCharacterOfALineByEachClass) {
  for (const std::string& lines : layouts_to_break()) {
    const std::size_t length = lines.find('\n') + 1;
    for (std::size_t at = 0; at < length && !HasFailure(); ++at) {
      for (const char replacement : replacements) {
        std::string listing = lines;
        listing[5 * length + at] = replacement;  // the sixth line, after the tier has its layout
        SCOPED_TRACE(::testing::Message()
                     << lines.substr(0, length) << "character " << at << " made 0x" << std::hex
                     << (static_cast<unsigned>(replacement) & 0xFF));
        expect_as_by_the_character_reader(listing, true);
      }
    }
  }
}

TEST(TemplateTier, ALayoutBrokenOnEveryLine) {
  std::string listing = lines_of(usual, 40);
  const std::size_t length = listing.find('\n') + 1;
  for (std::size_t line = 0; line < 40; ++line) {
    listing[line * length + (line * 7) % length] = replacements[line % std::size(replacements)];
  }
  expect_as_by_the_character_reader(listing);
}

TEST(TemplateTier, TheLayoutChangingMidListing) {
  const layout changes[] = {
      {8, " ", 8, "\n"},                                                 // values a line
      {8, "  ", 16, "\n"},                                               // blanks
      {8, "\t", 16, "\n"},  {4, " ", 16, "\n"},                          // address width
      {9, " ", 16, "\n"},   {8, " ", 16, "\r\n"},                        // line end
      {8, " ", 16, "\r"},   {8, " ", 16, "\r\r\n"}, {8, " ", 80, "\n"},  // longer than a block
      {8, " ", 1400, "\n"},  // too long for a line template
  };
  for (const layout& other : changes) {
    SCOPED_TRACE(::testing::Message() << "to " << other.values << " values, blank \"" << other.blank
                                      << "\", address of " << other.address_digits);
    unsigned address = 0;
    std::string listing = lines_of(usual, 20, address);
    listing += lines_of(other, 20, address);
    listing += lines_of(usual, 20, address);
    expect_as_by_the_character_reader(listing);
  }
}

TEST(TemplateTier, AFirstLineThatIsNotLikeTheOthers) {
  const std::string firsts[] = {
      "0 01\n",
      "00000000 01 G1 02\n",
      "00000000\n",
      "\n",
      "   \t\n",
      "not a listing line\n",
      "00000000 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 \n",
      "0000000G 01\n",
  };
  for (const std::string& first : firsts) {
    SCOPED_TRACE("first line: " + first);
    expect_as_by_the_character_reader(first + lines_of(usual, 30));
  }
}

// Lines of the same layout whose fields are not all valid, or longer than
// two digits, or end the line with blanks: the template holds their
// warnings and values too.
TEST(TemplateTier, LayoutsWithBadAndLongFields) {
  const std::string bodies[] = {" 01 XY 02 03", " 01 G 02 G  ", " 1FF 100 0 ABCDEF12",
                                " 01 02 5Z \t", "\t01\t\t02 ",  " 00000000000000000000000001 02"};
  for (const std::string& body : bodies) {
    SCOPED_TRACE("body: " + body);
    std::string listing;
    for (unsigned line = 0; line < 30; ++line) listing += hex(line, 8) + body + "\n";
    expect_as_by_the_character_reader(listing);
  }
}

// Every input buffer size that puts the buffer's end at each character of a
// line, a few lines in: those of a first buffer that holds four whole lines
// of the usual layout, then ends in the fifth or the sixth.
TEST(TemplateTier, ABufferEdgeAtEveryCharacterOfALine) {
  const std::string listing = lines_of(usual, 12) + lines_of({8, " ", 16, "\r\n"}, 12);
  const testing::conversion_result expected = by_the_character_reader(listing);
  constexpr std::size_t first_edge = 4 * usual_length;
  constexpr std::size_t crlf_length = usual_length + 1;
  for (const conversion_path path : testing::available_conversion_paths()) {
    for (std::size_t input = first_edge; input < first_edge + 2 * crlf_length; ++input) {
      SCOPED_TRACE(::testing::Message()
                   << conversion_path_name(path) << ", input buffer " << input);
      ASSERT_TRUE(same_conversion(testing::convert_text(listing, {input, 4096}, path), expected));
    }
  }
}

// One long line of values, which the segments take, broken by one character
// of each class at many places.
TEST(TemplateTier, ALongLineOfValuesBrokenByEachClass) {
  std::string line = "0";
  for (unsigned v = 0; v < 1200; ++v) line += " " + hex(v * 29 % 256, 2);
  const std::string mixed = [] {
    std::string text = "0";
    const char* const blanks[] = {" ", "\t", "  ", " \t "};
    for (unsigned v = 0; v < 1200; ++v) text += std::string(blanks[v % 4]) + hex(v % 256, 2);
    return text;
  }();
  for (const std::string& base : {line, mixed}) {
    for (std::size_t at = 300; at < 420 && !HasFailure(); at += 7) {
      for (const char replacement : replacements) {
        std::string listing = base + "\n12C 01\n";
        listing[at] = replacement;
        SCOPED_TRACE(::testing::Message() << "character " << at << " made 0x" << std::hex
                                          << (static_cast<unsigned>(replacement) & 0xFF));
        expect_as_by_the_character_reader(listing, true);
      }
    }
  }
}

// Listings that a template tier could get wrong where the layouts above do
// not show it, a row each: each converts on every path, through the tool's
// buffers, through small ones, and through an input buffer of the row's own
// size (where that is what the row is about), as the character reader
// alone converts it.
struct tier_row {
  const char* name;
  std::string listing;
  std::size_t input_buffer;  // 0: no size of its own
};

// Lines of 1 to 40 values in turn, more layouts than the tier keeps: the
// tier learns, then rests.
std::string lines_the_tier_rests_on(unsigned lines, unsigned& address, int address_digits = 8) {
  std::string listing;
  for (unsigned line = 0; line < lines; ++line) {
    listing += lines_of({address_digits, " ", 1 + line % 40, "\n"}, 1, address);
  }
  return listing;
}

// Lines too long for a line template: learning them fails, so the tier
// rests with no template at all, and the walk takes runs of whole blocks.
std::string lines_too_long_for_a_template(unsigned lines) {
  std::string listing;
  for (unsigned line = 0; line < lines; ++line) {
    listing += hex(line, 8);
    for (unsigned v = 0; v < 1400; ++v) listing += line % 2 == 0 ? " 5A" : "\t5A";
    listing += "\n";
  }
  return listing;
}

std::vector<tier_row> tier_rows() {
  std::vector<tier_row> rows;
  {
    const std::string asleep = lines_too_long_for_a_template(40);
    rows.push_back({"a 0x1A in the first block of a run while the tier has nothing to try",
                    asleep + "0000 01\x1A" + "00000010 01\n", 0});
    rows.push_back({"a 0x1A a few blocks into a run while the tier has nothing to try",
                    asleep + std::string(300, ' ') + "\x1A" + "00000010 01\n", 0});
    rows.push_back(
        {"a 0x1A as the first character of a read buffer while the tier has "
         "nothing to try",
         asleep + "\x1A" + "00000010 01\n", asleep.size()});
  }
  {
    // The tier rests, with a template first; lines that break it after
    // their address are settled by it, and then walked (bare CR line ends
    // too, after which a line starts after a carriage return).
    unsigned address = 0;
    std::string listing = lines_the_tier_rests_on(400, address);
    std::string broken;
    for (unsigned line = 0; line < 40; ++line) {
      std::string l = lines_of({8, " ", 1 + line % 40, "\n"}, 1, address);
      l.insert(l.size() - 1, " 77 G 01");
      broken += l;
    }
    rows.push_back(
        {"lines that break the first template while the tier rests", listing + broken, 0});
    std::string bare_cr = listing + broken;
    for (char& c : bare_cr) c = c == '\n' ? '\r' : c;
    rows.push_back({"the same, with bare CR line ends", bare_cr, 0});
    // Settled up to a line feed right after a blank, in a line that starts
    // after a bare CR: that line feed ends the line, not the CR before it.
    std::string after_cr = bare_cr;
    for (unsigned line = 0; line < 40; ++line) {
      after_cr += lines_of({8, " ", 1 + line % 40, "\r"}, 1, address);
      const std::string next = lines_of({8, " ", 2 + (line + 7) % 40, "\r"}, 1, address);
      after_cr += next.substr(0, next.size() - 3) + "\n";
    }
    rows.push_back(
        {"a line settled up to a line feed after a blank, just after a bare CR", after_cr, 0});
  }
  {
    // The same with four-digit addresses, whose settling reads the zeros
    // before the line's pairs, after a long line whose segments used them.
    std::string listing = "00000000";
    for (unsigned v = 0; v < 400; ++v) listing += " " + hex(v % 256, 2);
    listing += "\n";
    unsigned address = 0;
    listing += lines_the_tier_rests_on(400, address, 4);
    for (unsigned line = 0; line < 40; ++line) {
      std::string l = lines_of({4, " ", 1 + line % 40, "\n"}, 1, address);
      l.insert(l.size() - 1, " 77 G 01");
      listing += l;
    }
    rows.push_back({"short addresses settled while the tier rests, after a long line", listing, 0});
  }
  {
    // Runs of carriage returns, one line end each, longer than a block.
    unsigned address = 0;
    std::string listing;
    for (unsigned run = 1; run < 140; run += 1) {
      listing += lines_of({4, " ", 1 + run % 5, "\n"}, 1, address);
      listing.insert(listing.size() - 1, std::string(run, '\r'));
    }
    rows.push_back({"runs of carriage returns longer than a block", listing, 0});
  }
  {
    // An address that ends far into its line, past a vector's first half:
    // the address is read from the stored pairs.
    std::string listing;
    for (unsigned line = 0; line < 40; ++line) {
      listing += std::string(40, ' ') + hex(line * 3, 8) + " 01 02 G\n";
    }
    rows.push_back({"an address that ends past the fortieth character", listing, 0});
  }
  {
    unsigned address = 0;
    std::string listing = lines_the_tier_rests_on(300, address);
    rows.push_back({"a 0x1A in the first block of a run while the tier rests",
                    listing + "0000 01\x1A" + lines_of(usual, 3, address), 0});
    const std::size_t at = listing.size();
    rows.push_back({"a 0x1A as the first character of a read buffer while the tier rests",
                    listing + "\x1A" + lines_of(usual, 3, address), at});
  }
  {
    // The bad field and the blanks after it reach the end of the first
    // block of the long line's values; segments would start after them.
    std::string line = "00000000";
    while (line.size() < 60) line += " 01";
    line += " G";
    while (line.size() < 64) line += ' ';
    for (unsigned v = 0; v < 400; ++v) line += " " + hex(v % 256, 2);
    rows.push_back({"a bad field and blanks up to a block's end in a long line", line + "\n", 0});
  }
  {
    std::string listing;
    for (unsigned line = 0; line < 60; ++line) listing += hex(line * 3, 8) + "\n";
    rows.push_back({"lines of an address alone", listing, 0});
  }
  {
    std::string line = "0";
    for (unsigned v = 0; v < 2000; ++v)
      line += v % 3 == 0 ? " " + hex(v % 16, 1) : " " + hex(v % 256, 2);
    rows.push_back({"a long line of one- and two-digit values", line + "\n", 0});
  }
  {
    std::string listing;
    for (unsigned line = 0; line < 20; ++line) listing += hex(line * 2, 4) + " 01 G 02\n";
    listing += hex(40, 4) + " 01 G \n" + hex(41, 4) + " 03\n";
    rows.push_back({"a line that ends after its template's bad field and a blank", listing, 0});
  }
  {
    // Lines of exactly the longest template, then one broken by a bad field
    // in each group of 16 characters.
    std::string full = "00000000";
    while (full.size() < max_template_length - 1) full += full.size() % 3 == 2 ? " " : "A";
    full.resize(max_template_length - 1);
    if (full.back() == ' ') full.back() = 'B';
    std::string listing;
    for (unsigned line = 0; line < 12; ++line) listing += full + "\n";
    for (std::size_t at = 10; at < full.size(); at += 16) {
      std::string broken = full;
      broken[at] = 'G';
      listing += broken + "\n" + full + "\n";
    }
    rows.push_back({"lines of the longest template, broken by a bad field", listing, 0});
  }
  {
    // The most fields that a template holds: one-digit values parted by one
    // blank, to the longest template's length.
    std::string line = "0";
    while (line.size() + 2 < max_template_length) line += " F";
    std::string listing;
    for (unsigned l = 0; l < 12; ++l) listing += line + "\n";
    rows.push_back({"the most one-digit values a template holds", listing, 0});
  }
  {
    // A line without an address that ends at a 0x1A while the tier takes
    // lines: the listing ends there.
    std::string listing = lines_of(usual, 20) + "zz 01 02\x1A" + lines_of(usual, 3);
    rows.push_back({"a line without an address ending at a 0x1A", listing, 0});
  }
  {
    // Lines of a long template with values and blanks after them, and lines
    // that differ from it only after those blanks, each learned until the
    // tier rests, then settled: all the template's fields, and no more.
    std::string full = "00000000";
    while (full.size() + 3 < 500) full += " " + hex(full.size() % 256, 2);
    const std::string line = full + "  \n";
    std::string listing;
    for (unsigned l = 0; l < 12; ++l) listing += line;
    for (unsigned blanks = 1; blanks < 40; ++blanks) {
      listing += full + std::string(2 + blanks, ' ') + "\n" + line;
    }
    rows.push_back({"a long template's lines that differ after its last field", listing, 0});
  }
  {
    // After lines too long for a line template, which leave the tier at
    // rest and the blocks to the plain-block path: a last line that is an
    // address alone, with no line end, ending where a block does (its
    // blanks move it through a block's every place). The listing's end
    // closes the line: its mismatch is reported, and it counts.
    unsigned address = 0;
    const std::string long_lines = lines_of({8, " ", 200, "\n"}, 40, address);
    for (unsigned blanks = 0; blanks < block_size; ++blanks) {
      rows.push_back({"a last line that is an address alone, after long lines",
                      long_lines + std::string(blanks, ' ') + hex(address + 1, 8), 0});
    }
  }
  return rows;
}

TEST(TemplateTier, RowsThatOtherLayoutsMiss) {
  for (const tier_row& row : tier_rows()) {
    SCOPED_TRACE(row.name);
    expect_as_by_the_character_reader(row.listing);
    if (row.input_buffer != 0) {
      const testing::conversion_result expected = by_the_character_reader(row.listing);
      for (const conversion_path path : testing::available_conversion_paths()) {
        SCOPED_TRACE(conversion_path_name(path));
        EXPECT_TRUE(same_conversion(
            testing::convert_text(row.listing, {row.input_buffer, 4096}, path), expected));
      }
    }
  }
}

// Random lines from a few layouts, with now and then a random character
// changed, as a listing of them might be.
TEST(TemplateTier, RandomListingsOfLayoutsAndDamage) {
  std::mt19937 random(20261222);
  const layout layouts[] = {usual, {8, " ", 8, "\n"}, {6, "  ", 12, "\r\n"}, {1, "\t", 3, "\n"}};
  std::uniform_int_distribution<int> pick(0, 3);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<std::size_t> anything(0, 255);
  for (int round = 0; round < 60 && !HasFailure(); ++round) {
    std::string listing;
    unsigned address = 0;
    const layout& main_layout = layouts[pick(random)];
    for (int run = 0; run < 8; ++run) {
      listing += lines_of(percent(random) < 70 ? main_layout : layouts[pick(random)],
                          static_cast<unsigned>(1 + percent(random) % 9), address);
    }
    for (char& c : listing) {
      if (percent(random) == 0 && percent(random) < 20) c = static_cast<char>(anything(random));
    }
    SCOPED_TRACE(::testing::Message() << "round " << round);
    expect_as_by_the_character_reader(listing);
  }
}

}  // namespace
}  // namespace vordax32

namespace vordax32 {
namespace {

// The tier's own state after a conversion, read from the tier that the
// conversion took: what it learned, how many lines each template converted,
// and whether it rests. Each listing is converted on every path, and must
// give what the character reader gives.
class TierState : public ::testing::TestWithParam<conversion_path> {
 protected:
  const template_tier& convert(const std::string& listing,
                               testing::buffer_sizes sizes = testing::default_sizes) {
    const testing::conversion_result expected = by_the_character_reader(listing);
    const testing::conversion_result got =
        testing::convert_text(listing, sizes, GetParam(), start_conversion(), &tier_);
    EXPECT_TRUE(same_conversion(got, expected));
    return tier_;
  }

  // The line templates the tier holds, the one tried first first.
  static std::vector<const checked_template*> learned(const template_tier& tier) {
    std::vector<const checked_template*> templates;
    for (const unsigned char slot : tier.order) {
      if (tier.lines[slot].vectors != 0) templates.push_back(&tier.lines[slot]);
    }
    return templates;
  }

 private:
  static template_tier tier_;
};
template_tier TierState::tier_;

// A last line that no template takes and long enough that every line before
// it is checked whole: the vectors of a check may reach past a line's end,
// and the characters left at the listing's end are the character reader's.
const std::string closing_line =
    "not a listing line: it ends the listing, so that every line before it is a template's\n";

TEST_P(TierState, LearnsFromTheFirstLineOfARunAndKeepsThatTemplate) {
  const template_tier& tier = convert(lines_of(usual, 300) + closing_line);
  const auto templates = learned(tier);
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0]->layout.length, usual_length);
  EXPECT_EQ(templates[0]->fitted, 300u);
  EXPECT_EQ(tier.line_learning.unpaid, 0u);
}

TEST_P(TierState, OutlivesABatchOfOutput) {
  // 300 lines of 16 bytes through a buffer of 512: a batch every 32 lines,
  // and still one template, learned once.
  const template_tier& tier =
      convert(lines_of(usual, 300) + closing_line, {testing::default_sizes.input, 512});
  const auto templates = learned(tier);
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0]->fitted, 300u);
}

TEST_P(TierState, KeepsTheTemplatesOfLayoutsThatAlternate) {
  const layout others[] = {{8, "\t", 16, "\n"}, {8, " ", 16, "\r\n"}};
  std::string listing;
  unsigned address = 0;
  for (unsigned round = 0; round < 100; ++round) {
    listing += lines_of(usual, 1, address);
    listing += lines_of(others[0], 1, address);
    listing += lines_of(others[1], 2, address);
  }
  const template_tier& tier = convert(listing + closing_line);
  const auto templates = learned(tier);
  ASSERT_EQ(templates.size(), 3u);
  std::uint64_t fitted = 0;
  for (const checked_template* t : templates) fitted += t->fitted;
  EXPECT_EQ(fitted, 400u);
  EXPECT_EQ(tier.line_learning.unpaid, 0u);
}

TEST_P(TierState, EmptyLinesAndLinesWithoutAnAddressBreakNothing) {
  const char* const between[] = {"\n",    "  \t\n", "\r\n", "not an address\n", "0000a010 01 02\n",
                                 "\n\n\n"};
  std::string listing;
  unsigned address = 0;
  for (unsigned line = 0; line < 120; ++line) {
    listing += lines_of(usual, 1, address);
    listing += between[line % std::size(between)];
  }
  const template_tier& tier = convert(listing + closing_line);
  const auto templates = learned(tier);
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0]->fitted, 120u);
  // Nor do they cost a learning: the one made has paid.
  EXPECT_EQ(tier.line_learning.unpaid, 0u);
}

// The usual lines with a bad field (a G for a value's first digit) on every
// `every`th line: in the value `at(line)`.
template <typename place>
std::string usual_lines_damaged(unsigned lines, unsigned every, const place& at) {
  std::string listing;
  unsigned address = 0;
  for (unsigned line = 0; line < lines; ++line) {
    std::string text = lines_of(usual, 1, address);
    if (line % every == every - 1) text[usual.address_digits + 1 + 3 * at(line)] = 'G';
    listing += text;
  }
  return listing;
}

TEST_P(TierState, ABadFieldAtAnotherPlaceEachTimeIsNotLearned) {
  // A template learned from such a line would fit no other, and push out
  // the one that fits the rest.
  const template_tier& tier = convert(
      usual_lines_damaged(300, 10, [](unsigned line) { return line / 10 % 16; }) + closing_line);
  const auto templates = learned(tier);
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0]->layout.bad_fields, 0u);
  EXPECT_EQ(templates[0]->fitted, 270u);
  EXPECT_EQ(tier.line_learning.unpaid, 0u);
}

TEST_P(TierState, ABadFieldAtTheSamePlaceEachTimeIsLearned) {
  const template_tier& tier =
      convert(usual_lines_damaged(300, 3, [](unsigned) { return 5u; }) + closing_line);
  const auto templates = learned(tier);
  ASSERT_EQ(templates.size(), 2u);
  // All but the first damaged line, which tells the damage that repeats.
  EXPECT_EQ(templates[0]->fitted + templates[1]->fitted, 299u);
}

// Lines of 1 to 40 values in turn: more layouts than the tier keeps, so that
// every line would be learned.
std::string layouts_that_never_repeat(unsigned lines) {
  std::string listing;
  unsigned address = 0;
  for (unsigned line = 0; line < lines; ++line) {
    listing += lines_of({8, " ", 1 + line % 40, "\n"}, 1, address);
  }
  return listing;
}

TEST_P(TierState, ALayoutThatChangesOnEveryLinePutsItToRestLongerEachTime) {
  const template_tier& few = convert(layouts_that_never_repeat(40));
  const unsigned unpaid_after_few = few.line_learning.unpaid;
  EXPECT_GE(unpaid_after_few, 1u);
  const template_tier& many = convert(layouts_that_never_repeat(4000));
  // Rests of 1, 2, 4, ... lines: a dozen in 4000 lines, which learn a dozen
  // times, not 4000.
  EXPECT_GT(many.line_learning.unpaid, unpaid_after_few);
  EXPECT_LE(many.line_learning.unpaid, 13u);
  EXPECT_GT(many.line_learning.resting_until, std::uint64_t{1} << (many.line_learning.unpaid - 1));
}

// The rests after learnings from lines of one to three blocks last up to
// three times as many lines as those of one block: a run of one layout as
// long as the lines that never repeat ends them all the same.
TEST_P(TierState, ALongRunOfOneLayoutEndsTheRests) {
  unsigned address = 0;
  std::string listing;
  for (unsigned line = 0; line < 400; ++line) {
    listing += lines_of({8, " ", 1 + line % 40, "\n"}, 1, address);
  }
  listing += lines_of(usual, 400, address);
  const template_tier& tier = convert(listing + closing_line);
  EXPECT_EQ(tier.line_learning.unpaid, 0u);
}

TEST_P(TierState, ConvertsALongLineBySegmentTemplates) {
  std::string line = "0";
  for (unsigned v = 0; v < 3000; ++v) line += " " + hex(v * 7 % 256, 2);
  const template_tier& tier = convert(line + "\n");
  EXPECT_TRUE(learned(tier).empty());  // too long for a line template
  // The line but its first block or so, 64 values a segment.
  EXPECT_GE(tier.segment.fitted, 3000u / 64 - 2);
}

TEST_P(TierState, EachConversionStartsAfresh) {
  // Layouts that never repeat set learning to rest, and leave templates
  // that the next listing does not have...
  const template_tier& rested = convert(layouts_that_never_repeat(400));
  ASSERT_GT(rested.line_learning.resting_until, 1u);
  ASSERT_FALSE(learned(rested).empty());
  // ...and the next conversion, with the same tier, learns at once all the
  // same, from its first line.
  const template_tier& tier = convert(lines_of(usual, 300) + closing_line);
  const auto templates = learned(tier);
  ASSERT_EQ(templates.size(), 1u);
  EXPECT_EQ(templates[0]->fitted, 300u);
}

// The balance of a kind of template, learning by learning and line by line.
TEST(TemplatePolicy, RestsWhenLearningsOutrunWhatTheTemplatesRepay) {
  tier_policy p = starting_policy(12, 4);
  EXPECT_EQ(p.balance, 48);
  for (int learning = 0; learning < 4; ++learning) charge(p, 100);
  EXPECT_EQ(p.balance, 0);
  EXPECT_TRUE(is_awake(p, 100));
  charge(p, 100);  // the fifth, unpaid: a rest of 1 line
  EXPECT_EQ(p.rests, 1u);
  EXPECT_EQ(p.balance, 0);
  EXPECT_EQ(p.resting_until, 101u);
  EXPECT_FALSE(is_awake(p, 100));
  EXPECT_TRUE(is_awake(p, 101));
  repay(p, 11);
  charge(p, 110);  // one line short: a rest of 2
  EXPECT_EQ(p.resting_until, 112u);
  charge(p, 112);  // then of 4
  EXPECT_EQ(p.resting_until, 116u);
  EXPECT_EQ(p.rests, 3u);
  repay(p, 1000);  // repaid in full: the rests start over
  EXPECT_EQ(p.balance, 48);
  EXPECT_EQ(p.rests, 0u);
  charge(p, 2000);
  EXPECT_EQ(p.balance, 36);
}

TEST(TemplatePolicy, TheLongestRestIsCapped) {
  tier_policy p = starting_policy(12, 1);
  for (int learning = 0; learning < 60; ++learning) charge(p, 0);
  EXPECT_EQ(p.resting_until, std::uint64_t{1} << longest_rest);
}

// Learning, learning by learning and line by line: each rests twice as long
// as the one before, until a template pays for its learning and one more.
TEST(LearningPolicy, RestsLongerAfterEachLearningThatDoesNotPay) {
  learning_policy p = starting_learning(12, 2);
  count_learning(p, 1);  // two free: no rest
  count_learning(p, 1);
  EXPECT_TRUE(is_awake(p, 1));
  count_learning(p, 1);  // a rest of 1 line
  EXPECT_EQ(p.resting_until, 2u);
  count_learning(p, 2);  // then of 2
  EXPECT_EQ(p.resting_until, 4u);
  count_learning(p, 4);  // then of 4
  EXPECT_EQ(p.resting_until, 8u);
  EXPECT_FALSE(is_awake(p, 7));
  EXPECT_TRUE(is_awake(p, 8));
  count_fitted(p, 1, 24);  // the template's line and 23 more: not yet paid
  EXPECT_EQ(p.unpaid, 3u);
  count_fitted(p, 24, 25);  // and 24: paid, with one learning more
  EXPECT_EQ(p.unpaid, 0u);
  count_learning(p, 30);
  EXPECT_EQ(p.resting_until, 31u);
  count_fitted(p, 25, 1000);  // a template that has paid already pays nothing more
  EXPECT_EQ(p.unpaid, 1u);
}

TEST(LearningPolicy, TheLongestRestIsCapped) {
  learning_policy p = starting_learning(12, 0);
  for (int learning = 0; learning < 60; ++learning) count_learning(p, 0);
  EXPECT_EQ(p.resting_until, std::uint64_t{1} << longest_rest);
}

INSTANTIATE_TEST_SUITE_P(Paths, TierState,
                         ::testing::ValuesIn(testing::available_conversion_paths()),
                         testing::conversion_path_test_name);

}  // namespace
}  // namespace vordax32
