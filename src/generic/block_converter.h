// SPDX-License-Identifier: MIT
// The block converter of a path: the walk of block runs (runs of classified
// blocks), a plain block in one go and any other by the mask walk, which
// offers each line that starts to the template tier while the tier is
// offered lines (tier/template_tier.h, offered_lines); the tier takes it and
// the lines after it, or declines it, and the walk then reads it within its
// block.
// Where the tier is not offered lines, the walk takes block runs whole,
// as if there were no tier, up to the line at which it may be again.
// Part of the generic stage: compiled once for each path, inside its
// namespace (see generic/path_contract.h). Last of the stage: it defines the
// path's code.

#ifndef VORDAX32_PATH
#error "the generic stage is compiled inside a path: include a path's begin header first"
#endif

void classify_block(const unsigned char* text, classified_block& out) { classify(text, out); }

// Where the walk of a block from `at` stops so that the tier may be offered
// the next line: after the first line end from `at` on and the rest of that
// line end; or, in a block that only goes on with a line end begun before
// it, after that; or at the block's end.
VORDAX32_FORCE_INLINE unsigned end_of_line_part(const field_masks& m, unsigned at) {
  const std::uint64_t ends = m.line_ends & bits_from(at);
  if (ends == 0) {
    const std::uint64_t rest = m.continuing & bits_from(at);
    return rest == 0 ? 64 : highest(rest) + 1;
  }
  unsigned limit = lowest(ends) + 1;
  while (limit < block_size && (m.continuing >> limit & 1) != 0) ++limit;
  return limit;
}

// Walks the block at `text`, which `block` classifies, a line part at a
// time, offering each line that starts in it to the tier while the tier is
// offered lines. Returns where the conversion goes on: the block's end, or
// where the tier stopped once it took text (and whether it declined the
// line there).
VORDAX32_FORCE_INLINE tier_stop walk_offering_lines(conversion& cv, template_tier& tier,
                                                    const unsigned char* text,
                                                    const classified_block& block,
                                                    const unsigned char* end) {
  const field_masks m = field_masks_of(block, cv.state.line.after_carriage_return);
  unsigned at = 0;
  for (;;) {
    const unsigned limit =
        offered_lines(tier, cv.state.line_number) ? end_of_line_part(m, at) : block_size;
    walk_block_part(cv, text, block, m, at, limit);
    if (limit == block_size) {
      return tier_stop{.at = text + block_size, .took = false, .declined = false};
    }
    at = limit;
    const tier_stop stop = take_lines(cv, tier, text + at, end);
    if (stop.took) return stop;
  }
}

// A value field still open at a block's end, after the walk, read on through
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

// Segments between the values of a long line, where they are offered.
// Returns where they stopped.
VORDAX32_FORCE_INLINE const unsigned char* take_by_segments(conversion& cv, template_tier& tier,
                                                            const unsigned char* text,
                                                            const unsigned char* end) {
  const line_progress& line = cv.state.line;
  if (!offered_segments(tier, cv.state.line_number)) return text;
  if (line.phase == line_phase::in_value) text = finish_value_field(cv, text, end);
  if (line.phase == line_phase::between_values && !line.bad_then_blank) {
    text = take_segments(cv, tier, text, end);
  }
  return text;
}

// Converts the `count` classified blocks at `text` (none of which holds a
// 0x1A: the character reader ends the listing there) whole: plain ones in
// runs, any other by the mask walk; with `stop_in_values`, up to one that
// leaves a line between or in its values. Returns how many it converted.
template <bool stop_in_values>
VORDAX32_FORCE_INLINE std::size_t take_whole_blocks(conversion& cv, const unsigned char* text,
                                                    const classified_block* blocks,
                                                    std::size_t count) {
  std::size_t i = 0;
  while (i < count) {
    const unsigned char* const here = text + i * block_size;
    const std::size_t plain =
        is_plain(blocks[i]) ? take_plain_blocks<stop_in_values>(cv, here, &blocks[i], count - i)
                            : 0;
    if (plain == 0) convert_block(cv, here, blocks[i]);
    i += std::max<std::size_t>(plain, 1);
    if (stop_in_values && in_values(cv.state.line)) break;
  }
  return i;
}

// Converts the `count` classified blocks at `text`. While the tier is not
// offered lines, all of them whole, as if there were no tier. While it is,
// the blocks before the last, which end no line (see classify_block_run), whole,
// and the last, when it ends a line, a line part at a time; and in a line
// that the tier found long, the segments are offered the text after every
// block that leaves it inside its values. Returns where the conversion goes
// on: after the blocks, or where the tier stopped once it took a line or a
// segment (and whether it declined the line there).
VORDAX32_FORCE_INLINE tier_stop take_block_run(conversion& cv, template_tier& tier,
                                               const unsigned char* text,
                                               const classified_block* blocks, std::size_t count,
                                               bool offering, const unsigned char* end) {
  const tier_stop after_them{.at = text + count * block_size, .took = false, .declined = false};
  if (!offering) {
    take_whole_blocks<false>(cv, text, blocks, count);
    return after_them;
  }
  const std::size_t inside = count != 0 && ends_a_line(blocks[count - 1]) ? count - 1 : count;
  std::size_t i = 0;
  while (i < inside) {
    const bool segments = segments_in_long_line(tier, cv.state.line_number);
    i += segments ? take_whole_blocks<true>(cv, text + i * block_size, blocks + i, inside - i)
                  : take_whole_blocks<false>(cv, text + i * block_size, blocks + i, inside - i);
    if (!segments || i == count) continue;
    const unsigned char* const next_block = text + i * block_size;
    const unsigned char* const next = take_by_segments(cv, tier, next_block, end);
    if (next != next_block) return tier_stop{.at = next, .took = true, .declined = false};
  }
  if (inside == count) return after_them;
  const unsigned char* const last = text + inside * block_size;
  const tier_stop stop = walk_offering_lines(cv, tier, last, blocks[inside], end);
  return stop.took ? stop : after_them;
}

// The classified blocks of a block run: how many, before a block that holds a
// 0x1A; and whether the last of them ends a line.
struct classified_block_run {
  std::size_t count;
  bool ends_a_line;
  bool met_end_of_data;
};

// Classifies up to `run` blocks at `text`, stopping before one that holds a
// 0x1A and, `to_a_line_end`, after one that ends a line.
VORDAX32_FORCE_INLINE classified_block_run classify_block_run(const unsigned char* text,
                                                              classified_block* blocks,
                                                              std::size_t run, bool to_a_line_end) {
  std::size_t count = 0;
  std::uint64_t ends_of_data = 0;
  if (to_a_line_end) {
    // (One test a block: a 0x1A, like a line end, ends the run.)
    bool ended = false;
    while (count < run && !ended) {
      classify(text + count * block_size, blocks[count]);
      const class_masks& m = blocks[count++].masks;
      ended = (m.line_feeds | m.carriage_returns | m.ends_of_data) != 0;
    }
    ends_of_data = blocks[count - 1].masks.ends_of_data;
  } else {
    // (The blocks' ends of data gathered as they come: a 0x1A is rare.)
    for (; count < run; ++count) {
      classify(text + count * block_size, blocks[count]);
      ends_of_data |= blocks[count].masks.ends_of_data;
    }
  }
  if (ends_of_data != 0) {
    count = 0;
    while (blocks[count].masks.ends_of_data == 0) ++count;
    return classified_block_run{.count = count, .ends_a_line = false, .met_end_of_data = true};
  }
  return classified_block_run{
      .count = count, .ends_a_line = ends_a_line(blocks[count - 1]), .met_end_of_data = false};
}

// Offers the tier the text at `text`: inside a line, to the segments; at a
// line's start, the line, unless the tier declined it there already.
VORDAX32_FORCE_INLINE tier_stop offer_tier(conversion& cv, template_tier& tier,
                                           const unsigned char* text, const unsigned char* end,
                                           const unsigned char* declined_at) {
  if (!at_line_start(cv.state.line)) {
    const unsigned char* const next = take_by_segments(cv, tier, text, end);
    return tier_stop{.at = next, .took = next != text, .declined = false};
  }
  if (text == declined_at || !offered_lines(tier, cv.state.line_number)) {
    return tier_stop{.at = text, .took = false, .declined = false};
  }
  return take_lines(cv, tier, text, end);
}

const unsigned char* convert_blocks(conversion& cv, template_tier& tier, const unsigned char* text,
                                    const unsigned char* end) {
  // Blocks are classified a block run at a time, then converted: the classifier's
  // loop keeps its constants in registers, and the conversion has the
  // registers to itself. While the tier is offered lines, a run ends with
  // the first block that ends a line, and runs grow from one block as long
  // as no line ends: the tier's lines and segments leave the classified
  // blocks after them unused when they take the text.
  constexpr std::size_t longest_block_run = 32;
  // (Not initialised: each classify fills its block.)
  std::array<classified_block, longest_block_run> blocks;
  std::size_t block_run_length = 1;
  // Where the tier declined a line last: not to be offered it again.
  const unsigned char* declined_at = nullptr;
  for (;;) {
    const tier_stop offer = offer_tier(cv, tier, text, end, declined_at);
    if (offer.declined) declined_at = offer.at;
    if (offer.at != text) block_run_length = 1;
    text = offer.at;
    const bool offering = offered_lines(tier, cv.state.line_number);
    const auto whole_blocks = static_cast<std::size_t>(end - text) / block_size;
    const auto rooms = static_cast<std::size_t>(cv.out_end - cv.out) / block_room;
    const std::size_t run =
        std::min({whole_blocks, rooms, offering ? block_run_length : longest_block_run});
    if (run == 0) return text;
    const classified_block_run classified = classify_block_run(text, blocks.data(), run, offering);
    const std::uint64_t line_before = cv.state.line_number;
    const tier_stop stop =
        take_block_run(cv, tier, text, blocks.data(), classified.count, offering, end);
    // A line that a block run this long did not end is one for the segments,
    // even where the tier was not offered its start.
    if (cv.state.line_number == line_before &&
        classified.count * block_size >= segment_worthy_line) {
      tier.long_line = line_before;
    }
    if (stop.took) {
      text = stop.at;  // the tier took lines or segments
      if (stop.declined) declined_at = text;
      block_run_length = 1;
      continue;
    }
    text = stop.at;
    // The character reader ends the listing at the 0x1A.
    if (classified.met_end_of_data) return text;
    block_run_length =
        classified.ends_a_line ? 1 : std::min(2 * block_run_length, longest_block_run);
  }
}

// The path's code, for the list of paths, which the path's own header
// declares. Defined extern: a const object at namespace scope is otherwise
// its unit's own.
extern const path_code code{.classify = classify_block, .convert = convert_blocks};
