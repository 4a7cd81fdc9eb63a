// SPDX-License-Identifier: MIT
// The portable path's block classifier: a block of 64 characters as eight
// words of eight lanes (portable/vectors.h).
#ifndef VORDAX32_PORTABLE_CLASSIFIER_H_
#define VORDAX32_PORTABLE_CLASSIFIER_H_

#include <cstddef>
#include <cstdint>

#include "block/classified_block.h"
#include "compiler.h"
#include "lines/character_classes.h"
#include "portable/vectors.h"

namespace vordax32::portable {

// Classifies the 64 characters at `text`.
VORDAX32_FORCE_INLINE void classify(const unsigned char* text, classified_block& out) {
  class_masks masks{};
  std::uint64_t values_before = 0;  // only its last lane is used
  for (std::size_t word = 0; word < block_size / 8; ++word) {
    const std::uint64_t chars = load_lanes(text + 8 * word);
    const std::uint64_t digit_lanes = in_class<class_digit>(chars);
    const std::uint64_t blank_lanes = in_class<class_blank>(chars);
    const auto shift = static_cast<int>(8 * word);
    masks.digits |= gather_bit_7(digit_lanes) << shift;
    masks.blanks |= gather_bit_7(blank_lanes) << shift;
    // A word of digits and blanks alone, the most common word, holds no line
    // end (a byte has one class at most); the other masks are gathered only
    // for the rest.
    if ((digit_lanes | blank_lanes) != each_lane(0x80)) [[unlikely]] {
      masks.line_feeds |= gather_bit_7(in_class<class_line_feed>(chars)) << shift;
      masks.carriage_returns |= gather_bit_7(in_class<class_carriage_return>(chars)) << shift;
      masks.nuls |= gather_bit_7(in_class<class_nul>(chars)) << shift;
      masks.ends_of_data |= gather_bit_7(in_class<class_end_of_data>(chars)) << shift;
    }
    const std::uint64_t values = digit_values(chars, digit_lanes);
    store_lanes(pair_values(values, values_before), out.pairs + 8 * word);
    values_before = values;
  }
  out.masks = masks;
  out.pairs[block_size] = 0;
}

}  // namespace vordax32::portable

#endif  // VORDAX32_PORTABLE_CLASSIFIER_H_
