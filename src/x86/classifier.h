// SPDX-License-Identifier: MIT
// The block classifier of the SSE2 and AVX2 paths, written once over the
// vector layer (x86/vectors.h) and compiled inside each path's namespace, whose
// byte_vector picks the width: included by the path's begin header, so it has
// no include guard.
//
// It tests each class as the runs of bytes that the table gives it, found at
// compile time, instead of looking the table up: a run of one byte with an
// equality, a longer run with one signed comparison. Adding 0x80 - first to
// every byte (modulo 256) moves the run first..last to 0x80 onwards, which as
// signed bytes is -128 onwards, and every other byte above it: the bytes of
// the run are then exactly those below -128 + (last - first + 1).

#ifndef VORDAX32_PATH
#error "the generic stage is compiled inside a path: include a path's begin header first"
#endif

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
VORDAX32_FORCE_INLINE byte_vector in_range(byte_vector text) {
  if constexpr (range.first == range.last) {
    return equal(text, splat<byte_vector>(range.first));
  } else {
    static_assert(comparable_range<range>());
    const byte_vector moved =
        add(text, splat<byte_vector>(static_cast<unsigned char>(0x80 - range.first)));
    return signed_less(
        moved, splat<byte_vector>(static_cast<unsigned char>(0x80 + range.last - range.first + 1)));
  }
}

template <unsigned char class_bit, std::size_t... run>
VORDAX32_FORCE_INLINE byte_vector in_class(byte_vector text, std::index_sequence<run...> /*runs*/) {
  constexpr auto ranges = ranges_of<class_bit>();
  byte_vector result = splat<byte_vector>(0);
  ((result = bit_or(result, in_range<ranges[run]>(text))), ...);
  return result;
}

// Each lane 0xFF where its character is in `class_bit`, 0 elsewhere.
template <unsigned char class_bit>
VORDAX32_FORCE_INLINE byte_vector in_class(byte_vector text) {
  return in_class<class_bit>(text, std::make_index_sequence<range_count(class_bit)>());
}

// Each lane's digit value, 0 where `digit_lanes` (in_class<class_digit>)
// says the character is no digit.
VORDAX32_FORCE_INLINE byte_vector digit_values(byte_vector chars, byte_vector digit_lanes) {
  const byte_vector letter_offsets = bit_and(in_range<digit_runs[1]>(chars), splat<byte_vector>(9));
  return bit_and(digit_lanes, add(bit_and(chars, splat<byte_vector>(0x0F)), letter_offsets));
}

// Each lane's digit pair: its value, and the one before it in its high
// nibble, the last lane of `values_before` coming in before lane 0.
VORDAX32_FORCE_INLINE byte_vector pair_values(byte_vector values, byte_vector values_before) {
  return bit_or(times_16(shifted_in(values, values_before)), values);
}

// Classifies the 64 characters at `text`.
VORDAX32_FORCE_INLINE void classify(const unsigned char* text, classified_block& out) {
  class_masks masks{};
  byte_vector values_before = splat<byte_vector>(0);  // only its last lane is used
  for (std::size_t part = 0; part < block_size / vector_width; ++part) {
    const byte_vector chars = load<byte_vector>(text + vector_width * part);
    const byte_vector digit_lanes = in_class<class_digit>(chars);
    const auto shift = static_cast<int>(vector_width * part);
    masks.digits |= bit_mask(digit_lanes) << shift;
    masks.blanks |= bit_mask(in_class<class_blank>(chars)) << shift;
    masks.line_feeds |= bit_mask(in_class<class_line_feed>(chars)) << shift;
    masks.carriage_returns |= bit_mask(in_class<class_carriage_return>(chars)) << shift;
    masks.nuls |= bit_mask(in_class<class_nul>(chars)) << shift;
    masks.ends_of_data |= bit_mask(in_class<class_end_of_data>(chars)) << shift;

    const byte_vector values = digit_values(chars, digit_lanes);
    store(pair_values(values, values_before), out.pairs + vector_width * part);
    values_before = values;
  }
  out.masks = masks;
  out.pairs[block_size] = 0;
}
