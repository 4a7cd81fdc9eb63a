// SPDX-License-Identifier: MIT
// Masks of one bit a character: bit i stands for character i of a block of 64.
// The few ways the block converters pick bits out of them.
#ifndef VORDAX32_BLOCK_BIT_MASKS_H_
#define VORDAX32_BLOCK_BIT_MASKS_H_

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vordax32 {

inline constexpr std::uint64_t last_bit = std::uint64_t{1} << 63;

// Bits `first` to 63; none when `first` is 64 or more.
constexpr std::uint64_t bits_from(unsigned first) {
  return first >= 64 ? 0 : ~std::uint64_t{0} << first;
}

// Bits 0 to `end` - 1; all when `end` is 64 or more.
constexpr std::uint64_t bits_below(unsigned end) {
  return end >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1;
}

// Bits `first` to `last`, both included.
constexpr std::uint64_t bits_between(unsigned first, unsigned last) {
  return bits_from(first) & bits_below(last + 1);
}

// The lowest set bit's number; 64 when none is set.
constexpr unsigned lowest(std::uint64_t bits) {
  return static_cast<unsigned>(std::countr_zero(bits));
}

// The highest set bit's number; `bits` must not be 0.
constexpr unsigned highest(std::uint64_t bits) {
  return 63 - static_cast<unsigned>(std::countl_zero(bits));
}

// The number of set bits: std::popcount written out. Where the processor the
// code is built for has no instruction for it (x86-64 before it had POPCNT,
// which the portable and SSE2 paths are built for), std::popcount is a call
// to a library routine; GCC and Clang recognise this form and emit the
// instruction wherever there is one.
constexpr std::size_t bit_count(std::uint64_t bits) {
  bits -= bits >> 1 & 0x5555555555555555u;                                  // per 2 bits
  bits = (bits & 0x3333333333333333u) + (bits >> 2 & 0x3333333333333333u);  // per 4
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;                        // per 8
  return static_cast<std::size_t>((bits * 0x0101010101010101u) >> 56);      // their sum
}
static_assert(bit_count(0) == 0 && bit_count(~std::uint64_t{0}) == 64 &&
              bit_count(0x8000000000000001u) == 2 && bit_count(0xF0F0u) == 8);

}  // namespace vordax32

#endif  // VORDAX32_BLOCK_BIT_MASKS_H_
