// The batch converters for fields of the usual shape must agree with the
// plain one-field-a-step loop on every input, wherever they stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hex_field_scanner.h"

namespace vordax32 {
namespace {

// Text made mostly of well-formed fields, with the shapes that must stop a
// batch mixed in: other lengths, tabs, double spaces, lowercase, newlines,
// NUL and high bytes.
std::string random_fields(std::mt19937& random, std::size_t length) {
  // "8" and "9A" carry no blank, so they fuse with whatever follows: "8" before "3E " gives the
  // three-digit field "83E ".
  static const char* const pieces[] = {"3E ",  "00 ", "FF ",  "A9 ", "7 ",    "123 ", "4B\t",
                                       "5C  ", "de ", "6D\n", "8",   "\xB0 ", "9A",   " "};
  // Zero comes up one time in ten, so about nine well-formed fields on average stand between odd
  // pieces, long enough for a batch to get going before it must stop.
  std::uniform_int_distribution<int> odd(0, 9);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> digit(0, 15);
  std::string text;
  while (text.size() < length) {
    if (odd(random) != 0) {
      text += "0123456789ABCDEF"[digit(random)];
      text += "0123456789ABCDEF"[digit(random)];
      text += ' ';
    } else {
      text += pieces[piece(random)];
    }
  }
  // The text has at least `length` characters here, so the index is in range; for a length of 0 it
  // names the string's terminator, which may be overwritten with NUL.
  if (odd(random) == 0) text[length / 2] = '\0';
  // The last piece may overshoot; cutting it can leave a field without its blank or its second
  // digit at the end of the text.
  text.resize(length);
  return text;
}

// Where a converter stopped, as an offset into the text, and the bytes it reported up to there.
struct batch_result {
  std::size_t consumed;
  std::vector<unsigned char> bytes;
};

// The converter moves `out` past what it wrote and returns where it stopped reading; both are
// turned into counts, so that runs over separate buffers can be compared.
template <typename Converter>
batch_result run(Converter convert, const std::string& text, std::size_t room) {
  const auto* start = reinterpret_cast<const unsigned char*>(text.c_str());
  std::vector<unsigned char> bytes(room + 16);  // batches may store past the room they report
  unsigned char* out = bytes.data();
  const unsigned char* at = convert(start, start + text.size(), out, bytes.data() + room);
  // Drops whatever was stored beyond `out`, which may differ between converters without being an
  // error.
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return batch_result{static_cast<std::size_t>(at - start), bytes};
}

TEST(ShortFields, BatchesAgreeWithThePlainLoop) {
#if !VORDAX32_HAVE_SSE2
  GTEST_SKIP() << "no SIMD batch converter for this processor: the batches are the plain loop";
#endif
  std::mt19937 random(20261221);
  std::uniform_int_distribution<std::size_t> length(0, 300);
  // 300 characters hold about 100 fields, so a room of at most 40 makes some rounds end for lack
  // of output and others at the text's end.
  std::uniform_int_distribution<std::size_t> room(0, 40);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_fields(random, length(random));
    const std::size_t space = room(random);
    SCOPED_TRACE(::testing::Message()
                 << "round " << round << ", room " << space << ", text \"" << text << "\"");
    const batch_result plain = run(convert_short_fields_plain, text, space);
    const batch_result batched = run(convert_short_fields, text, space);
    ASSERT_EQ(batched.consumed, plain.consumed);
    ASSERT_EQ(batched.bytes, plain.bytes);
#if VORDAX32_HAVE_SSE2
    // Being built with SSE2 does not mean that the processor running the test has AVX, so this is
    // asked at run time.
    if (have_avx()) {
      // The wide step alone may stop earlier, never later or elsewhere.
      const batch_result wide = run(convert_short_fields_avx, text, space);
      ASSERT_LE(wide.consumed, plain.consumed);
      // Compared over the wide step's own count: if it stops after 16 bytes where the plain loop
      // gives 20, the first 16 must match.
      ASSERT_EQ(wide.bytes,
                std::vector<unsigned char>(
                    plain.bytes.begin(),
                    plain.bytes.begin() + static_cast<std::ptrdiff_t>(wide.bytes.size())));
    }
#endif
  }
}

TEST(ShortFields, AWholeLineOfSixteenFieldsIsOneStep) {
  // Sixteen fields of three characters, the last closed by the newline: 48 characters, of which 47
  // are consumed.
  const std::string line = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\n";
  const batch_result result = run(convert_short_fields, line, 16);
  EXPECT_EQ(result.consumed, line.size() - 1);  // on the newline
  ASSERT_EQ(result.bytes.size(), 16u);
  // A digit d written twice is d * 16 + d, so "AA" is 10 * 0x11 = 170.
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(result.bytes[i], i * 0x11);
}

TEST(ShortDigitRun, AgreesWithTheDigitLoop) {
#if !VORDAX32_HAVE_SSE2
  GTEST_SKIP() << "no SIMD digit reader for this processor: every run is left to the loop";
#endif
  std::mt19937 random(7);
  // Runs on both sides of eight digits, the most that fit in 32 bits.
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<int> character(0, 255);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int digits = length(random);
    for (int i = 0; i < digits; ++i) text += "0123456789ABCDEF"[character(random) % 16];
    while (text.size() < 24) text += static_cast<char>(character(random));
    SCOPED_TRACE(::testing::Message() << "text \"" << text << "\"");
    const auto* start = reinterpret_cast<const unsigned char*>(text.c_str());

    const unsigned char* at = start;
    std::uint32_t fast = 0;
    const bool taken = read_short_digit_run(at, start + text.size(), fast);
    cursor c = cursor_over(start, text.size());
    std::uint32_t slow = 0;
    read_digit_run(c, slow);
    // Measured from the loop, not taken from `digits`, because the random filler may itself begin
    // with digits and lengthen the run.
    [[maybe_unused]] const auto run_length = static_cast<std::size_t>(c.at - start);
    if (!taken) {
      // A refusal must leave the position alone, so that the loop can start from the same place.
      EXPECT_EQ(at, start);
#if VORDAX32_HAVE_SSE2
      EXPECT_TRUE(run_length == 0 || run_length > 8);  // the only runs it leaves to the loop
#endif
      continue;
    }
    EXPECT_EQ(at, c.at);
    EXPECT_EQ(fast, slow);
  }
}

}  // namespace
}  // namespace vordax32
