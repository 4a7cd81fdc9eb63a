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

VORDAX32_FORCE_INLINE bool ends_a_line(const classified_block& block) {
  return (block.masks.line_feeds | block.masks.carriage_returns) != 0;
}

// Where the walk of a block that ends a line stops, so that the template
// tier may take the next line: after the block's first line end and the rest
// of that line end; or, in a block that only goes on with a line end begun
// before it, after that.
VORDAX32_FORCE_INLINE unsigned after_first_line_end(const classified_block& block,
                                                    bool after_carriage_return) {
  const field_masks m = field_masks_of(block, after_carriage_return);
  if (m.line_ends == 0) return highest(block.masks.line_feeds | block.masks.carriage_returns) + 1;
  unsigned limit = lowest(m.line_ends) + 1;
  while (limit < block_size && (m.continuing >> limit & 1) != 0) ++limit;
  return limit;
}

// A value field that the walk left open at a block's end, read on through
// the character reader for at most a few characters: where it ends, segments
// may start.
VORDAX32_FORCE_INLINE const unsigned char* finish_value_field(conversion& cv,
                                                              const unsigned char* text,
                                                              const unsigned char* end) {
  constexpr int longest = 16;
  for (int i = 0; i < longest && text < end && *text != end_of_data &&
                  cv.state.line.phase == line_phase::in_value && !cv.state.line.field_bad;
       ++i) {
    read_character(cv, *text++);
  }
  return text;
}

// The template tier's turn at the text, where it is awake: lines from a
// line's start, or segments between the values of a long line. Returns where
// it stopped; `took_lines` says whether it took lines.
VORDAX32_FORCE_INLINE const unsigned char* take_by_templates(conversion& cv, template_tier& tier,
                                                             const unsigned char* text,
                                                             const unsigned char* end,
                                                             bool lines_awake, bool& took_lines) {
  const line_progress& line = cv.state.line;
  took_lines = lines_awake && at_line_start(line);
  if (took_lines) return convert_lines(cv, tier, text, end);
  if (tier.segment.vectors == 0 && !may_learn(tier.segment_policy, cv.state.line_number)) {
    return text;
  }
  if (line.phase == line_phase::in_value) text = finish_value_field(cv, text, end);
  if (line.phase == line_phase::between_values && !line.bad_then_blank) {
    text = take_segments(cv, tier, text, end);
  }
  return text;
}

const unsigned char* convert_blocks(conversion& cv, template_tier& tier, const unsigned char* text,
                                    const unsigned char* end) {
  // Blocks are classified a run at a time, then converted: the classifier's
  // loop keeps its constants in registers, and the conversion has the
  // registers to itself. While the tier may take lines, the walk stops after
  // the first line end it can, so that the tier may take the next line, and
  // its runs grow from one block as long as no line ends.
  constexpr std::size_t longest_run = 32;
  // (Not initialised: each classify fills its block.)
  std::array<classified_block, longest_run> blocks;
  std::size_t run_length = 1;
  for (;;) {
    if (cv.state.line.phase == line_phase::skipping) text = end_of_skipped_line(text, end);
    const bool lines_awake =
        tier.lines[tier.order[0]].vectors != 0 || may_learn(tier.line_policy, cv.state.line_number);
    bool took_lines = false;
    text = take_by_templates(cv, tier, text, end, lines_awake, took_lines);
    if (took_lines) run_length = 1;
    const auto whole_blocks = static_cast<std::size_t>(end - text) / block_size;
    const auto rooms = static_cast<std::size_t>(cv.out_end - cv.out) / block_room;
    const std::size_t run = std::min({whole_blocks, rooms, lines_awake ? run_length : longest_run});
    if (run == 0) return text;
    if (!lines_awake) {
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
    const unsigned limit = after_first_line_end(last, cv.state.line.after_carriage_return);
    convert_block(cv, text, last, limit);
    text += limit;
  }
}

// The path's code, for the list of paths, which the path's own header
// declares. Defined extern: a const object at namespace scope is otherwise
// its unit's own.
extern const path_code code{.classify = classify_block, .convert = convert_blocks};
