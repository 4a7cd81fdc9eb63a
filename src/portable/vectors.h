// SPDX-License-Identifier: MIT
// The portable path's vector layer, for every processor: eight characters a
// 64-bit word.
//
// SWAR, SIMD within a register: a 64-bit word holds eight characters as eight
// lanes of eight bits, lane i (bits 8i to 8i + 7) for character i, and plain
// word arithmetic works on all eight lanes at once as long as no carry or
// borrow crosses from one lane into the next. Each class is tested as the runs
// of bytes that the table gives it, found at compile time, with the answer in
// bit 7 of each lane; one multiplication then gathers those eight bits into
// eight mask bits.
#ifndef VORDAX32_PORTABLE_VECTORS_H_
#define VORDAX32_PORTABLE_VECTORS_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "compiler.h"
#include "lines/character_classes.h"

namespace vordax32::portable {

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
VORDAX32_FORCE_INLINE std::uint64_t load_lanes(const unsigned char* from) {
  std::uint64_t word = 0;
  std::memcpy(&word, from, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = byte_swapped(word);
  return word;
}

// Stores lane i at to[i], the inverse of load_lanes.
VORDAX32_FORCE_INLINE void store_lanes(std::uint64_t lanes, unsigned char* to) {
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
    if (is_hex_digit(ch) && (ch & 0x0Fu) + 9 * ((ch >> 6) & 1u) != digit_value_of[ch]) return false;
  }
  return true;
}
static_assert(bit_6_gives_letter_offset());

// The operations that the generic stage is written over (the list is in
// generic/path_contract.h; x86/vectors.h has the SIMD paths'): a vector is a
// word of eight lanes; an answer is bit 7 of a lane, with no other bit set.

template <typename vector>
vector load(const unsigned char* from);
template <>
VORDAX32_FORCE_INLINE std::uint64_t load<std::uint64_t>(const unsigned char* from) {
  return load_lanes(from);
}

VORDAX32_FORCE_INLINE void store(std::uint64_t lanes, unsigned char* to) { store_lanes(lanes, to); }

template <typename vector>
vector splat(unsigned char byte);
template <>
VORDAX32_FORCE_INLINE std::uint64_t splat<std::uint64_t>(unsigned char byte) {
  return each_lane(byte);
}

// Bit 7 of each lane set where the lanes of `a` and `b` are equal: where
// their XOR is 0, which it is in all eight bits exactly when its low seven
// bits, plus 0x7F, do not reach bit 7 (nothing carries into the next lane),
// and its bit 7 is clear.
VORDAX32_FORCE_INLINE std::uint64_t equal(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t differ = a ^ b;
  return ~(((differ & each_lane(0x7F)) + each_lane(0x7F)) | differ) & each_lane(0x80);
}

VORDAX32_FORCE_INLINE std::uint64_t bit_mask(std::uint64_t answers) {
  return gather_bit_7(answers);
}

// Lane by lane; an answer's bit 7 stays an answer.
VORDAX32_FORCE_INLINE std::uint64_t bit_and(std::uint64_t a, std::uint64_t b) { return a & b; }
VORDAX32_FORCE_INLINE std::uint64_t bit_or(std::uint64_t a, std::uint64_t b) { return a | b; }
VORDAX32_FORCE_INLINE std::uint64_t bit_xor(std::uint64_t a, std::uint64_t b) { return a ^ b; }
VORDAX32_FORCE_INLINE std::uint64_t bit_and_not(std::uint64_t a, std::uint64_t b) { return a & ~b; }

// Whether every lane is 0.
VORDAX32_FORCE_INLINE bool none(std::uint64_t v) { return v == 0; }

// Bit 7 of each lane set where the lane is not 0: its low seven bits, plus
// 0x7F, reach bit 7 (nothing carries into the next lane), or its bit 7 is set.
VORDAX32_FORCE_INLINE std::uint64_t nonzero_lanes(std::uint64_t v) {
  return (((v & each_lane(0x7F)) + each_lane(0x7F)) | v) & each_lane(0x80);
}

// Lanes 0 to 7 as a word, lane i at bits 8i: the word itself.
VORDAX32_FORCE_INLINE std::uint64_t first_lanes(std::uint64_t v) { return v; }

// Each lane's digit value, 0 where `digit_lanes` (in_class<class_digit>)
// says the character is no digit. A lane of `ones` is 1 at a digit and 0
// elsewhere, so each term below is at most 15 in every lane, nothing carries
// into the next lane, and a digit's lane ends up holding its value
// (bit_6_gives_letter_offset), at most 15.
VORDAX32_FORCE_INLINE std::uint64_t digit_values(std::uint64_t chars, std::uint64_t digit_lanes) {
  const std::uint64_t ones = digit_lanes >> 7;
  return (chars & (ones * 0x0F)) + ((chars >> 6) & ones) * 9;
}

// Lane i of the pairs is 16 * value i - 1 + value i: each value moved up by
// one lane (8 bits) and into its lane's high nibble (4 bits more), the last
// lane of `values_before` coming in at lane 0.
VORDAX32_FORCE_INLINE std::uint64_t pair_values(std::uint64_t values, std::uint64_t values_before) {
  return values << 12 | values_before >> 52 | values;
}

}  // namespace vordax32::portable

#endif  // VORDAX32_PORTABLE_VECTORS_H_
