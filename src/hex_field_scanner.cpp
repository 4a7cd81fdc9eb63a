// SPDX-License-Identifier: MIT
#include "hex_field_scanner.h"

#include <bit>
#include <utility>

#if VORDAX32_SIMD_X86
#include <immintrin.h>
#endif

namespace vordax32 {

namespace {

// --- The portable classifier: eight characters a 64-bit word -------------
//
// A word holds eight lanes of eight bits, lane i for character i. The classes
// and digit values of the eight characters are looked up in the table and
// placed in lanes; one multiplication then gathers one class bit of all eight
// lanes into eight mask bits.

constexpr std::uint64_t lowest_bit_of_each_lane = 0x0101010101010101u;

// Bit `bit` of lane i, for i = 0 to 7, as bit i of the result. The multiplier
// moves lane i's bit to bit 56 + i, with no two products meeting.
constexpr std::uint64_t gather_lanes(std::uint64_t lanes, int bit) {
  return (((lanes >> bit) & lowest_bit_of_each_lane) * 0x0102040810204080u) >> 56;
}

// Stores lane i at to[i], on a processor of either byte order.
inline void store_lanes(std::uint64_t lanes, unsigned char* to) {
  for (int i = 0; i < 8; ++i) to[i] = static_cast<unsigned char>(lanes >> (8 * i));
}

constexpr int bit_of(unsigned char class_bit) { return std::countr_zero(class_bit); }

// Carriage returns and NULs are rare; their masks are gathered only for the
// words that hold one.
constexpr std::uint64_t rare_class_lanes =
    (class_carriage_return | class_nul) * lowest_bit_of_each_lane;

}  // namespace

void scan_block_portable(const unsigned char* block, scanned_block& out) {
  std::uint64_t digits = 0;
  std::uint64_t blanks = 0;
  std::uint64_t line_feeds = 0;
  std::uint64_t carriage_returns = 0;
  std::uint64_t nuls = 0;
  std::uint64_t value_before = 0;  // the last lane of the previous word
  for (std::size_t word = 0; word < 8; ++word) {
    const unsigned char* const at = block + 8 * word;
    std::uint64_t classes = 0;
    std::uint64_t values = 0;
    for (int i = 0; i < 8; ++i) {
      classes |= std::uint64_t{character_classes[at[i]]} << (8 * i);
      values |= std::uint64_t{digit_values[at[i]]} << (8 * i);
    }
    const auto shift = static_cast<int>(8 * word);
    digits |= gather_lanes(classes, bit_of(class_digit)) << shift;
    blanks |= gather_lanes(classes, bit_of(class_blank)) << shift;
    line_feeds |= gather_lanes(classes, bit_of(class_line_feed)) << shift;
    if ((classes & rare_class_lanes) != 0) {
      carriage_returns |= gather_lanes(classes, bit_of(class_carriage_return)) << shift;
      nuls |= gather_lanes(classes, bit_of(class_nul)) << shift;
    }
    // Each value is at most 15, so shifting the word by 4 keeps it in its lane.
    const std::uint64_t values_before = values << 8 | value_before;
    store_lanes(values_before << 4 | values, out.pairs + 8 * word);
    value_before = values >> 56;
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
