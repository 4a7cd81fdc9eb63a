#include "hex_field_scanner.h"

#if VORDAX32_HAVE_SSE2
#include <tmmintrin.h>
#endif

namespace vordax32 {

void skip_field(cursor& c) {
  for (unsigned char ch = peek(c); !is_line_end(ch) && !is_blank(ch); ch = peek(c)) ++c.at;
}

#if VORDAX32_HAVE_SSE2

bool have_avx() {
  static const bool available = __builtin_cpu_supports("avx");
  return available;
}

namespace {

// Character classes as bits, found from a character's two nibbles with two
// table look-ups: a class holds when both nibbles allow it.
constexpr char class_decimal = 0x01;  // 0x30 to 0x39
constexpr char class_letter = 0x02;   // 0x41 to 0x46
constexpr char class_space = 0x04;    // 0x20
constexpr char class_newline = 0x08;  // 0x0A
constexpr char class_digit = class_decimal | class_letter;
constexpr char class_field_end = class_space | class_newline;

// In the 48 characters of sixteen fields, character i is a digit where
// i % 3 < 2 and a field end where i % 3 == 2; each sixteen starts at another
// phase of that pattern.
__attribute__((target("avx"))) inline __m128i expected_classes(int part) {
  constexpr char d = class_digit;
  constexpr char e = class_field_end;
  switch (part) {
    case 0:
      return _mm_setr_epi8(d, d, e, d, d, e, d, d, e, d, d, e, d, d, e, d);
    case 1:
      return _mm_setr_epi8(d, e, d, d, e, d, d, e, d, d, e, d, d, e, d, d);
    default:
      return _mm_setr_epi8(e, d, d, e, d, d, e, d, d, e, d, d, e, d, d, e);
  }
}

struct classified_part {
  std::uint64_t off_shape;  // bit i: character i is not of the class its place needs
  std::uint64_t newlines;   // bit i: character i is a newline
  __m128i nibbles;          // digit values where the characters are digits
};

__attribute__((target("avx"))) inline classified_part classify_part(const unsigned char* at,
                                                                    int part) {
  const __m128i by_low_nibble = _mm_setr_epi8(
      class_decimal | class_space, class_digit, class_digit, class_digit, class_digit, class_digit,
      class_digit, class_decimal, class_decimal, class_decimal, class_newline, 0, 0, 0, 0, 0);
  const __m128i by_high_nibble = _mm_setr_epi8(class_newline, 0, class_space, class_decimal,
                                               class_letter, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i letter_offset = _mm_setr_epi8(0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i low_four = _mm_set1_epi8(0x0F);

  const __m128i text =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + std::ptrdiff_t{16} * part));
  const __m128i low = _mm_and_si128(text, low_four);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(text, 4), low_four);
  const __m128i classes =
      _mm_and_si128(_mm_shuffle_epi8(by_low_nibble, low), _mm_shuffle_epi8(by_high_nibble, high));
  const __m128i wrong =
      _mm_cmpeq_epi8(_mm_and_si128(classes, expected_classes(part)), _mm_setzero_si128());
  const __m128i newline = _mm_cmpeq_epi8(text, _mm_set1_epi8('\n'));
  const int shift = 16 * part;
  return classified_part{
      static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(wrong))) << shift,
      static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(newline))) << shift,
      // A digit's value is its low nibble, plus 9 for a letter.
      _mm_add_epi8(low, _mm_shuffle_epi8(letter_offset, high))};
}

}  // namespace

// 48 characters are classified at once. Field j stands at characters 3j and
// 3j + 1, its end (a space, or the newline that ends the line) at 3j + 2; the
// step takes the fields up to the first character out of that shape, or up to
// and including the first field that the newline ends. Two shuffles gather the
// sixteen first digits and the sixteen second digits; all sixteen bytes are
// stored, and those past the fields taken are overwritten later or never used.
__attribute__((target("avx"))) const unsigned char* convert_short_fields_avx(
    const unsigned char* at, const unsigned char* end, unsigned char*& out,
    const unsigned char* out_end) {
  constexpr std::uint64_t field_end_lanes = 0x924924924924;
  constexpr char none = static_cast<char>(0x80);  // a shuffle index that yields zero
  const __m128i first_digits[3] = {
      _mm_setr_epi8(0, 3, 6, 9, 12, 15, none, none, none, none, none, none, none, none, none, none),
      _mm_setr_epi8(none, none, none, none, none, none, 2, 5, 8, 11, 14, none, none, none, none,
                    none),
      _mm_setr_epi8(none, none, none, none, none, none, none, none, none, none, none, 1, 4, 7, 10,
                    13),
  };
  const __m128i second_digits[3] = {
      _mm_setr_epi8(1, 4, 7, 10, 13, none, none, none, none, none, none, none, none, none, none,
                    none),
      _mm_setr_epi8(none, none, none, none, none, 0, 3, 6, 9, 12, 15, none, none, none, none, none),
      _mm_setr_epi8(none, none, none, none, none, none, none, none, none, none, none, 2, 5, 8, 11,
                    14),
  };

  while (end - at >= 48 && out_end - out >= 16) {
    std::uint64_t off_shape = 0;
    std::uint64_t newlines = 0;
    __m128i high = _mm_setzero_si128();
    __m128i low = _mm_setzero_si128();
    for (int part = 0; part < 3; ++part) {
      const classified_part text = classify_part(at, part);
      off_shape |= text.off_shape;
      newlines |= text.newlines;
      high = _mm_or_si128(high, _mm_shuffle_epi8(text.nibbles, first_digits[part]));
      low = _mm_or_si128(low, _mm_shuffle_epi8(text.nibbles, second_digits[part]));
    }
    // Where the fields are digits the nibbles are at most 15, so the shift
    // stays inside each lane up to the first field that is not taken.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_slli_epi16(high, 4), low));

    const std::uint64_t stops = off_shape | (newlines & field_end_lanes);
    if (stops == 0) {
      out += 16;
      at += 48;
      continue;
    }
    const int stop = __builtin_ctzll(stops);
    if ((newlines >> stop & 1) != 0 && (off_shape >> stop & 1) == 0) {
      out += stop / 3 + 1;  // the newline ended the field before it: the line is done
      return at + stop;
    }
    const std::ptrdiff_t whole_fields = stop / 3;
    out += whole_fields;
    return at + 3 * whole_fields;
  }
  return at;
}

#endif

}  // namespace vordax32
