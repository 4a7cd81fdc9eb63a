// The character level of the listing: character classes, and a cursor that
// reads one hexadecimal field at a time. Knows nothing of addresses or lines.
//
// The functions that run once a character are defined here, inline, so that
// they compile into the caller's loop.
#ifndef VORDAX32_HEX_FIELD_SCANNER_H_
#define VORDAX32_HEX_FIELD_SCANNER_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "text_input.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define VORDAX32_HAVE_SSE2 1
#endif

namespace vordax32 {

enum field_status : int {
  field_read = 0,  // a valid field was read
  no_field = 1,    // no valid field at the cursor
};

// Character predicates: 1 for yes, 0 for no. Only uppercase digits count, and
// only space and tab are blanks; carriage return, form feed and bytes 0x80 and
// above belong to no class.
constexpr int is_blank(unsigned char c) { return c == ' ' || c == '\t'; }
constexpr int is_line_end(unsigned char c) { return c == '\n' || c == '\0'; }
constexpr int is_hex_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The value 0 to 15 of a hex digit; defined only for hex digits.
constexpr unsigned hex_digit_value(unsigned char c) {
  const unsigned value = c - 0x30u;
  return value > 9 ? value - 7 : value;
}

// The digit value of every byte, or not_a_digit: one table look-up instead of
// two range tests, whose outcome on random digits cannot be predicted.
inline constexpr unsigned char not_a_digit = 0xFF;

inline constexpr std::array<unsigned char, 256> digit_values = [] {
  std::array<unsigned char, 256> values{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto ch = static_cast<unsigned char>(c);
    values[c] = is_hex_digit(ch) ? static_cast<unsigned char>(hex_digit_value(ch)) : not_a_digit;
  }
  return values;
}();

// Moves past blanks; stops on the first other character, so never passes a
// line end.
inline void skip_blanks(cursor& c) {
  while (is_blank(peek(c))) ++c.at;
}

// Moves forward until the cursor stands on a blank or a line end.
void skip_field(cursor& c);

#if VORDAX32_HAVE_SSE2
// The SIMD classification of sixteen characters: in `digits`, bit i is set
// where character i is a hex digit; `nibbles` holds the characters' digit
// values (meaningless, but at most 15, where they are not digits).
struct classified_text {
  unsigned digits;
  __m128i nibbles;
};

inline classified_text classify_sixteen(const unsigned char* at) {
  const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  // Signed compares: the bytes 0x80 and above count as negative, so no range takes them.
  const __m128i decimal = _mm_and_si128(_mm_cmpgt_epi8(text, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(text, _mm_set1_epi8('9' + 1)));
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(text, _mm_set1_epi8('A' - 1)),
                                       _mm_cmplt_epi8(text, _mm_set1_epi8('F' + 1)));
  // A digit's value is its low four bits, plus 9 for a letter.
  const __m128i nibbles = _mm_add_epi8(_mm_and_si128(text, _mm_set1_epi8(0x0F)),
                                       _mm_and_si128(letter, _mm_set1_epi8(9)));
  return classified_text{static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(decimal, letter))),
                         nibbles};
}
#endif

// Reads the run of one to eight digits at `at` in one step, when sixteen
// characters are readable there: sets `value`, moves `at` past the digits and
// returns true. Returns false, moving nothing, for anything else (no digit, a
// longer run, the buffer's end near, or no SIMD), which the digit loop handles.
inline bool read_short_digit_run(const unsigned char*& at, const unsigned char* end,
                                 std::uint32_t& value) {
#if VORDAX32_HAVE_SSE2
  if (end - at < 16) return false;
  const classified_text text = classify_sixteen(at);
  const int length = __builtin_ctz(~text.digits);  // the first lane that is no digit
  if (length == 0 || length > 8) return false;
  // Fold the first eight nibbles, first digit most significant, into one
  // number, then drop the ones past the run (each at most 15, so no carries).
  auto n = static_cast<std::uint64_t>(_mm_cvtsi128_si64(text.nibbles));
  n = ((n << 4) | (n >> 8)) & 0x00FF00FF00FF00FFu;
  n = ((n << 8) | (n >> 16)) & 0x0000FFFF0000FFFFu;
  n = ((n << 16) | (n >> 32)) & 0x00000000FFFFFFFFu;
  value = static_cast<std::uint32_t>(n >> (4 * (8 - length)));
  at += length;
  return true;
#else
  (void)at;
  (void)end;
  (void)value;
  return false;
#endif
}

// Reads the run of digits at the cursor, however long and wherever the buffer
// ends, into `accumulator`, which wraps modulo 2^32; leaves the cursor on the
// character after the run.
inline void read_digit_run(cursor& c, std::uint32_t& accumulator) {
  const unsigned char* at = c.at;
  for (;;) {
    const unsigned digit = digit_values[*at];
    if (digit != not_a_digit) {
      accumulator = accumulator * 16 + digit;
      ++at;
    } else if (*at == '\0' && at == c.end) {
      c.at = at;
      if (!refill(c)) return;  // the end of the text ends the run
      at = c.at;
    } else {
      c.at = at;
      return;
    }
  }
}

// Skips blanks, then reads a run of hex digits as a base-16 number that wraps
// modulo 2^32 (so only the last eight digits count). The field is valid when a
// blank or a line end follows the run; the blanks after a valid field are
// skipped too. `value` is written whenever the run has at least one digit, even
// when the field then proves invalid; the cursor is left on the character that
// ended the run, or on the first non-blank when there was no digit.
inline field_status read_hex_field(cursor& c, std::uint32_t& value) {
  skip_blanks(c);
  const unsigned char* at = c.at;
  if (digit_values[*at] == not_a_digit) return no_field;

  std::uint32_t accumulator = 0;
  if (read_short_digit_run(at, c.end, accumulator)) {
    c.at = at;
  } else {
    read_digit_run(c, accumulator);
  }
  value = accumulator;

  const unsigned char ch = *c.at;
  if (!is_blank(ch) && !is_line_end(ch)) return no_field;
  skip_blanks(c);
  return field_read;
}

// Value fields of the usual shape, two digits and a single space, make up
// nearly every listing; these functions convert a run of them a batch at a
// time. Each stores one byte a field at `out`, at most up to `out_end`, and
// returns the position after the last field converted, which is `at` itself
// when the first field has another shape. A run may end with a field that the
// newline ends; the position is then that of the newline. They read nothing
// at or past `end`. What they convert, read_hex_field would read alike, except
// that it would also skip any further blanks after the last field.

// The plain version: one field a step.
inline const unsigned char* convert_short_fields_plain(const unsigned char* at,
                                                       const unsigned char* end,
                                                       unsigned char*& out,
                                                       const unsigned char* out_end) {
  while (end - at >= 3 && out < out_end) {
    const unsigned high = digit_values[at[0]];
    const unsigned low = digit_values[at[1]];
    if (high == not_a_digit || low == not_a_digit) break;
    if (at[2] == '\n') {  // the line's last field: the run ends on its newline
      *out++ = static_cast<unsigned char>(high << 4 | low);
      return at + 2;
    }
    if (at[2] != ' ') break;
    *out++ = static_cast<unsigned char>(high << 4 | low);
    at += 3;
  }
  return at;
}

#if VORDAX32_HAVE_SSE2
// Up to sixteen fields a step, with AVX; for processors that have it.
bool have_avx();
const unsigned char* convert_short_fields_avx(const unsigned char* at, const unsigned char* end,
                                              unsigned char*& out, const unsigned char* out_end);
#endif

inline const unsigned char* convert_short_fields(const unsigned char* at, const unsigned char* end,
                                                 unsigned char*& out,
                                                 const unsigned char* out_end) {
#if VORDAX32_HAVE_SSE2
  if (have_avx()) {
    at = convert_short_fields_avx(at, end, out, out_end);
    if (*at == '\n') return at;  // the run reached the line's end
  }
#endif
  return convert_short_fields_plain(at, end, out, out_end);
}

}  // namespace vordax32

#endif  // VORDAX32_HEX_FIELD_SCANNER_H_
