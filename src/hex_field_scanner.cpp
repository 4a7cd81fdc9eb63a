// SPDX-License-Identifier: MIT
#include "hex_field_scanner.h"

#include <bit>
#include <cstring>
#include <utility>

#if VORDAX32_SIMD_X86
#include <immintrin.h>
#endif

namespace vordax32 {

namespace {

// --- The portable classifier: eight characters a 64-bit word -------------
//
// SWAR, SIMD within a register: a 64-bit word holds eight characters as eight
// lanes of eight bits, lane i (bits 8i to 8i + 7) for character i, and plain
// word arithmetic works on all eight lanes at once as long as no carry or
// borrow crosses from one lane into the next. Each class is tested as the runs
// of bytes that the table gives it, found at compile time, with the answer in
// bit 7 of each lane; one multiplication then gathers those eight bits into
// eight mask bits.

constexpr std::uint64_t each_lane(unsigned char byte) {
  return byte * std::uint64_t{0x0101010101010101u};
}

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "lanes are laid out for one of the two byte orders");

constexpr std::uint64_t byte_swapped(std::uint64_t word) {
  word = (word & 0x00FF00FF00FF00FFu) << 8 | ((word >> 8) & 0x00FF00FF00FF00FFu);
  word = (word & 0x0000FFFF0000FFFFu) << 16 | ((word >> 16) & 0x0000FFFF0000FFFFu);
  return word << 32 | word >> 32;
}
static_assert(byte_swapped(0x0102030405060708u) == 0x0807060504030201u);

// Characters i to i + 7 at `from` as lanes 0 to 7, on a processor of either
// byte order: a big-endian load puts the first character in the top lane.
inline std::uint64_t load_lanes(const unsigned char* from) {
  std::uint64_t word = 0;
  std::memcpy(&word, from, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = byte_swapped(word);
  return word;
}

// Stores lane i at to[i], the inverse of load_lanes.
inline void store_lanes(std::uint64_t lanes, unsigned char* to) {
  if constexpr (std::endian::native == std::endian::big) lanes = byte_swapped(lanes);
  std::memcpy(to, &lanes, sizeof lanes);
}

// Bit 7 of each lane answers a question about that lane's character; the bits
// below it are noise unless said otherwise. The tests see only the low seven
// bits of a character, so a byte 0x80 and above looks like the byte 0x80 below
// it (0xB0 like '0'); in_class clears those lanes, which are in no class.
//
// A run first..last of two or more bytes, without comparisons: `text | 0x80` in
// every lane is 0x80 + c for the low seven bits c of the lane's character, at
// least 0x80 and at most 0xFF. Subtracting k (0 to 0x80) from every lane then
// leaves each lane at 0x80 + c - k, from 0 to 0xFF: no lane borrows from the
// next, and bit 7 of the lane is set exactly when c >= k. A character in the
// run has c >= first but not c >= last + 1; as c >= last + 1 implies
// c >= first, the two answers differ, so their XOR has bit 7 set, exactly then.
//
// A single byte b, exactly: `text & 0x7F` in every lane is c, and c ^ b is 0
// exactly when c = b. Adding 0x7F to every lane gives at most 0x7F + 0x7F =
// 0xFE, so nothing carries into the next lane, and bit 7 is set exactly when
// c ^ b is not 0; its complement answers c = b. (The better known test
// (v - 0x01...) & ~v & 0x80... tells only whether some lane is 0: a borrow
// from a lane that is 0 can mark the lane above it too.)
template <byte_range range>
constexpr std::uint64_t in_range(std::uint64_t text) {
  static_assert(range.first <= range.last && range.last <= 0x7F,
                "the tests see seven bits: the table's classes are all below 0x80");
  if constexpr (range.first == range.last) {
    return ~(((text & each_lane(0x7F)) ^ each_lane(range.first)) + each_lane(0x7F));
  } else {
    const std::uint64_t raised = text | each_lane(0x80);
    return (raised - each_lane(range.first)) ^ (raised - each_lane(range.last + 1));
  }
}

template <unsigned char class_bit, std::size_t... run>
constexpr std::uint64_t in_class(std::uint64_t text, std::index_sequence<run...> /*runs*/) {
  constexpr auto ranges = ranges_of<class_bit>();
  const std::uint64_t below_0x80 = ~text & each_lane(0x80);
  return (in_range<ranges[run]>(text) | ...) & below_0x80;
}

// Bit 7 of lane i is set where character i is in `class_bit`; every other bit
// is 0.
template <unsigned char class_bit>
constexpr std::uint64_t in_class(std::uint64_t text) {
  return in_class<class_bit>(text, std::make_index_sequence<range_count(class_bit)>());
}

// Bit 7 of lane i, for i = 0 to 7, as bit i of the result, from a word with no
// other bit set. The multiplier has bits 49 - 7j for j = 0 to 7, which move
// bit 8i + 7 to bit 56 + i when j = i; the products for j != i all land on
// distinct bits (8i - 7j = 8i' - 7j' only when i = i' and j = j') outside bits
// 56 to 63, so no two meet and no carry reaches the top byte.
constexpr std::uint64_t gather_bit_7(std::uint64_t lanes) {
  return (lanes * 0x0002040810204081u) >> 56;
}
static_assert(gather_bit_7(0x8000000000000080u) == 0x81);
static_assert(gather_bit_7(0x8080808080808080u) == 0xFF);

// A digit's value is its low four bits, plus 9 where bit 6 is set (the
// letters); checked here against the table for every digit.
constexpr bool bit_6_gives_letter_offset() {
  for (unsigned c = 0; c < 256; ++c) {
    const auto ch = static_cast<unsigned char>(c);
    if (is_hex_digit(ch) && (ch & 0x0Fu) + 9 * ((ch >> 6) & 1u) != digit_values[ch]) return false;
  }
  return true;
}
static_assert(bit_6_gives_letter_offset());

}  // namespace

void scan_block_portable(const unsigned char* block, scanned_block& out) {
  std::uint64_t digits = 0;
  std::uint64_t blanks = 0;
  std::uint64_t line_feeds = 0;
  std::uint64_t carriage_returns = 0;
  std::uint64_t nuls = 0;
  std::uint64_t value_before = 0;  // the last lane of the previous word, as a high nibble
  for (std::size_t word = 0; word < 8; ++word) {
    const std::uint64_t text = load_lanes(block + 8 * word);
    const std::uint64_t digit_lanes = in_class<class_digit>(text);
    const std::uint64_t blank_lanes = in_class<class_blank>(text);
    const auto shift = static_cast<int>(8 * word);
    digits |= gather_bit_7(digit_lanes) << shift;
    blanks |= gather_bit_7(blank_lanes) << shift;
    // A word of digits and blanks alone, the most common kind, holds no line
    // end (a byte has one class at most); the other masks are gathered only
    // for the rest.
    if ((digit_lanes | blank_lanes) != each_lane(0x80)) [[unlikely]] {
      line_feeds |= gather_bit_7(in_class<class_line_feed>(text)) << shift;
      carriage_returns |= gather_bit_7(in_class<class_carriage_return>(text)) << shift;
      nuls |= gather_bit_7(in_class<class_nul>(text)) << shift;
    }
    // Each lane's digit value, or 0 where the character is no digit. A lane
    // of `ones` is 1 at a digit and 0 elsewhere, so each term below is at most
    // 15 in every lane, nothing carries into the next lane, and a digit's lane
    // ends up holding its value (bit_6_gives_letter_offset), at most 15.
    const std::uint64_t ones = digit_lanes >> 7;
    const std::uint64_t values = (text & (ones * 0x0F)) + ((text >> 6) & ones) * 9;
    // Lane i of the pairs is 16 * value i - 1 + value i: each value moved up
    // by one lane (8 bits) and into its lane's high nibble (4 bits more).
    store_lanes(values << 12 | value_before | values, out.pairs + 8 * word);
    value_before = values >> 52;
  }
  out.pairs[block_size] = 0;
  out.digits = digits;
  out.blanks = blanks;
  out.line_feeds = line_feeds;
  out.carriage_returns = carriage_returns;
  out.nuls = nuls;
}

#if VORDAX32_SIMD_X86

namespace {

// --- The SIMD classifiers: 16 or 32 characters a vector --------------------
//
// They test each class as the runs of bytes that the table gives it, found at
// compile time, instead of looking the table up: a run of one byte with an
// equality, a longer run with one signed comparison. Adding 0x80 - first to
// every byte (modulo 256) moves the run first..last to 0x80 onwards, which as
// signed bytes is -128 onwards, and every other byte above it: the bytes of
// the run are then exactly those below -128 + (last - first + 1).

template <byte_range range>
constexpr bool comparable_range() {
  return range.first < range.last && range.last - range.first < 0x7F;
}

// A digit's value is its low four bits, plus 9 for a letter (the second run
// of digits); checked here against hex_digit_value for every digit.
constexpr auto digit_runs = ranges_of<class_digit>();
static_assert(digit_runs.size() == 2, "the digits are two runs: 0-9 and A-F");
constexpr bool letter_offset_gives_digit_values() {
  for (unsigned c = 0; c < 256; ++c) {
    const auto ch = static_cast<unsigned char>(c);
    if (!is_hex_digit(ch)) continue;
    const unsigned offset = ch >= digit_runs[1].first ? 9 : 0;
    if ((ch & 0x0Fu) + offset != hex_digit_value(ch)) return false;
  }
  return true;
}
static_assert(letter_offset_gives_digit_values());

template <byte_range range>
inline __m128i in_range_sse2(__m128i text) {
  if constexpr (range.first == range.last) {
    return _mm_cmpeq_epi8(text, _mm_set1_epi8(static_cast<char>(range.first)));
  } else {
    static_assert(comparable_range<range>());
    const __m128i moved = _mm_add_epi8(text, _mm_set1_epi8(static_cast<char>(0x80 - range.first)));
    return _mm_cmplt_epi8(moved,
                          _mm_set1_epi8(static_cast<char>(0x80 + range.last - range.first + 1)));
  }
}

template <unsigned char class_bit, std::size_t... run>
inline __m128i in_class_sse2(__m128i text, std::index_sequence<run...> /*runs*/) {
  constexpr auto ranges = ranges_of<class_bit>();
  __m128i result = _mm_setzero_si128();
  ((result = _mm_or_si128(result, in_range_sse2<ranges[run]>(text))), ...);
  return result;
}

template <unsigned char class_bit>
inline __m128i in_class_sse2(__m128i text) {
  return in_class_sse2<class_bit>(text, std::make_index_sequence<range_count(class_bit)>());
}

inline std::uint64_t mask_sse2(__m128i lanes, std::size_t part) {
  return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(lanes))} << (16 * part);
}

template <byte_range range>
__attribute__((target("avx2"))) inline __m256i in_range_avx2(__m256i text) {
  if constexpr (range.first == range.last) {
    return _mm256_cmpeq_epi8(text, _mm256_set1_epi8(static_cast<char>(range.first)));
  } else {
    static_assert(comparable_range<range>());
    const __m256i moved =
        _mm256_add_epi8(text, _mm256_set1_epi8(static_cast<char>(0x80 - range.first)));
    return _mm256_cmpgt_epi8(
        _mm256_set1_epi8(static_cast<char>(0x80 + range.last - range.first + 1)), moved);
  }
}

template <unsigned char class_bit, std::size_t... run>
__attribute__((target("avx2"))) inline __m256i in_class_avx2(__m256i text,
                                                             std::index_sequence<run...> /*runs*/) {
  constexpr auto ranges = ranges_of<class_bit>();
  __m256i result = _mm256_setzero_si256();
  ((result = _mm256_or_si256(result, in_range_avx2<ranges[run]>(text))), ...);
  return result;
}

template <unsigned char class_bit>
__attribute__((target("avx2"))) inline __m256i in_class_avx2(__m256i text) {
  return in_class_avx2<class_bit>(text, std::make_index_sequence<range_count(class_bit)>());
}

__attribute__((target("avx2"))) inline std::uint64_t mask_avx2(__m256i lanes, std::size_t part) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes))} << (32 * part);
}

}  // namespace

void scan_block_sse2(const unsigned char* block, scanned_block& out) {
  std::uint64_t digits_mask = 0;
  std::uint64_t blanks = 0;
  std::uint64_t line_feeds = 0;
  std::uint64_t carriage_returns = 0;
  std::uint64_t nuls = 0;
  __m128i values_before = _mm_setzero_si128();  // only its last lane is used
  for (std::size_t part = 0; part < 4; ++part) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const __m128i digits = in_class_sse2<class_digit>(text);
    const __m128i letters = in_range_sse2<digit_runs[1]>(text);
    digits_mask |= mask_sse2(digits, part);
    blanks |= mask_sse2(in_class_sse2<class_blank>(text), part);
    line_feeds |= mask_sse2(in_class_sse2<class_line_feed>(text), part);
    carriage_returns |= mask_sse2(in_class_sse2<class_carriage_return>(text), part);
    nuls |= mask_sse2(in_class_sse2<class_nul>(text), part);

    const __m128i values =
        _mm_and_si128(digits, _mm_add_epi8(_mm_and_si128(text, _mm_set1_epi8(0x0F)),
                                           _mm_and_si128(letters, _mm_set1_epi8(9))));
    const __m128i before =
        _mm_or_si128(_mm_slli_si128(values, 1), _mm_srli_si128(values_before, 15));
    // Each value is at most 15, so the 16-bit shift keeps it in its byte.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.pairs + 16 * part),
                     _mm_or_si128(_mm_slli_epi16(before, 4), values));
    values_before = values;
  }
  out.pairs[block_size] = 0;
  out.digits = digits_mask;
  out.blanks = blanks;
  out.line_feeds = line_feeds;
  out.carriage_returns = carriage_returns;
  out.nuls = nuls;
}

__attribute__((target("avx2"))) void scan_block_avx2(const unsigned char* block,
                                                     scanned_block& out) {
  std::uint64_t digits_mask = 0;
  std::uint64_t blanks = 0;
  std::uint64_t line_feeds = 0;
  std::uint64_t carriage_returns = 0;
  std::uint64_t nuls = 0;
  __m256i values_before = _mm256_setzero_si256();  // only its last lane is used
  for (std::size_t part = 0; part < 2; ++part) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * part));
    const __m256i digits = in_class_avx2<class_digit>(text);
    const __m256i letters = in_range_avx2<digit_runs[1]>(text);
    digits_mask |= mask_avx2(digits, part);
    blanks |= mask_avx2(in_class_avx2<class_blank>(text), part);
    line_feeds |= mask_avx2(in_class_avx2<class_line_feed>(text), part);
    carriage_returns |= mask_avx2(in_class_avx2<class_carriage_return>(text), part);
    nuls |= mask_avx2(in_class_avx2<class_nul>(text), part);

    const __m256i values =
        _mm256_and_si256(digits, _mm256_add_epi8(_mm256_and_si256(text, _mm256_set1_epi8(0x0F)),
                                                 _mm256_and_si256(letters, _mm256_set1_epi8(9))));
    // Each lane's value with the one before it: the lanes moved up by one, the
    // last lane of the previous part coming in at the bottom.
    const __m256i before =
        _mm256_alignr_epi8(values, _mm256_permute2x128_si256(values_before, values, 0x21), 15);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.pairs + 32 * part),
                        _mm256_or_si256(_mm256_slli_epi16(before, 4), values));
    values_before = values;
  }
  out.pairs[block_size] = 0;
  out.digits = digits_mask;
  out.blanks = blanks;
  out.line_feeds = line_feeds;
  out.carriage_returns = carriage_returns;
  out.nuls = nuls;
}

#endif  // VORDAX32_SIMD_X86

bool scan_path_available(scan_path path) {
  if (path == scan_path::portable) return true;
#if VORDAX32_SIMD_X86
  if (path == scan_path::sse2) return true;  // every x86-64 processor has it
  // The AVX2 path also uses the bit instructions (VORDAX32_AVX2_TARGET), which
  // a processor or a virtual machine may leave out even where it has AVX2.
  static const bool has_avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return path == scan_path::avx2 && has_avx2;
#else
  return false;
#endif
}

scan_path best_scan_path() {
  if (scan_path_available(scan_path::avx2)) return scan_path::avx2;
  if (scan_path_available(scan_path::sse2)) return scan_path::sse2;
  return scan_path::portable;
}

block_scanner scanner_for(scan_path path) {
#if VORDAX32_SIMD_X86
  if (path == scan_path::avx2) return scan_block_avx2;
  if (path == scan_path::sse2) return scan_block_sse2;
#endif
  static_cast<void>(path);
  return scan_block_portable;
}

const char* scan_path_name(scan_path path) {
  switch (path) {
    case scan_path::portable:
      return "portable";
    case scan_path::sse2:
      return "sse2";
    case scan_path::avx2:
      return "avx2";
  }
  return "unknown";
}

}  // namespace vordax32
