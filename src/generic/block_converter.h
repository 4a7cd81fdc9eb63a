// SPDX-License-Identifier: MIT
// The block converter of a path: lines that fit a template by the template
// tier; the rest by runs of classified blocks, a plain block in one go and any
// other by the mask walk. Part of the generic stage: compiled once for each
// path, inside its namespace (see generic/path_contract.h). Last of the
// stage: it defines the path's code.

#ifndef VORDAX32_PATH
#error "the generic stage is compiled inside a path: include a path's begin header first"
#endif

void classify_block(const unsigned char* text, classified_block& out) { classify(text, out); }

// Converts the `count` classified blocks at `text`, whole. (None holds a
// 0x1A: the character reader ends the listing there.)
VORDAX32_FORCE_INLINE void take_run(conversion& cv, const unsigned char* text,
                                    const classified_block* blocks, std::size_t count) {
  for (std::size_t i = 0; i < count;) {
    if (is_plain(blocks[i])) {
      i += take_plain_blocks(cv, text + i * block_size, &blocks[i], count - i);
      if (i == count) break;
    }
    convert_block(cv, text + i * block_size, blocks[i], 64);
    ++i;
  }
}

// The rest of a line that is being skipped (it has no address, or a NUL ended
// its fields) changes nothing up to its line end: where the next line feed,
// carriage return or 0x1A stands, or `end`.
inline const unsigned char* end_of_skipped_line(const unsigned char* text,
                                                const unsigned char* end) {
  for (const unsigned char stop :
       {static_cast<unsigned char>('\n'), static_cast<unsigned char>('\r'), end_of_data}) {
    const void* found = std::memchr(text, stop, static_cast<std::size_t>(end - text));
    if (found != nullptr) end = static_cast<const unsigned char*>(found);
  }
  return end;
}

VORDAX32_FORCE_INLINE bool ends_a_line(const classified_block& block) {
  return (block.masks.line_feeds | block.masks.carriage_returns) != 0;
}

const unsigned char* convert_blocks(conversion& cv, template_tier& tier, const unsigned char* text,
                                    const unsigned char* end) {
  // Blocks are classified a run at a time, then converted: the classifier's
  // loop keeps its constants in registers, and the conversion has the
  // registers to itself. While the template tier is awake, the walk stops
  // at the first line end it can, so that the tier may take the next line,
  // and its runs grow from one block as long as no line ends.
  constexpr std::size_t longest_run = 32;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): each classify fills its block
  std::array<classified_block, longest_run> blocks;
  std::size_t run_length = 1;
  for (;;) {
    if (cv.state.line.phase == line_phase::skipping) text = end_of_skipped_line(text, end);
    const bool tier_awake = cv.state.line_number >= tier.resting_until;
    const line_progress& line = cv.state.line;
    if (tier_awake && at_line_start(line)) {
      text = convert_lines(cv, tier, text, end);
      run_length = 1;
    } else if (tier_awake && line.phase == line_phase::between_values && !line.bad_then_blank &&
               tier.segments_wasted < segments_tolerated) {
      text = take_segments(cv, tier, text, end);
    }
    const auto whole_blocks = static_cast<std::size_t>(end - text) / block_size;
    const auto rooms = static_cast<std::size_t>(cv.out_end - cv.out) / block_room;
    const std::size_t run = std::min({whole_blocks, rooms, tier_awake ? run_length : longest_run});
    if (run == 0) return text;
    if (!tier_awake) {
      for (std::size_t i = 0; i < run; ++i) classify(text + i * block_size, blocks[i]);
      std::size_t whole = 0;  // the blocks before one that holds 0x1A
      while (whole < run && blocks[whole].masks.ends_of_data == 0) ++whole;
      take_run(cv, text, blocks.data(), whole);
      text += whole * block_size;
      if (whole < run) return text;  // the character reader ends the listing at the 0x1A
      continue;
    }
    std::size_t ending = 0;  // the first block that ends a line, classified last
    for (; ending < run; ++ending) {
      classify(text + ending * block_size, blocks[ending]);
      if (ends_a_line(blocks[ending]) || blocks[ending].masks.ends_of_data != 0) break;
    }
    take_run(cv, text, blocks.data(), ending);
    text += ending * block_size;
    if (ending == run) {
      run_length = std::min(2 * run_length, longest_run);
      continue;
    }
    const classified_block& last = blocks[ending];
    if (last.masks.ends_of_data != 0) return text;
    const unsigned limit = highest(last.masks.line_feeds | last.masks.carriage_returns) + 1;
    convert_block(cv, text, last, limit);
    text += limit;
  }
}

// Declared in block/path_codes.h.
const path_code code{.classify = classify_block, .convert = convert_blocks};
