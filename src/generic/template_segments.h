// SPDX-License-Identifier: MIT
// The template tier's segments: inside a line too long for a line template,
// the value fields from a field's start on, checked against the segment
// template (tier/template_learning.h, learn_segment) a segment at a time and
// converted from their digit pairs, as lines are by a line template.
// Part of the generic stage: compiled once for each path, inside its namespace
// (see generic/path_contract.h).

#ifndef VORDAX32_PATH
#error "the generic stage is compiled inside a path: include a path's begin header first"
#endif

// Where a run of segments stopped, and whether the text or the room did
// rather than a segment that differs.
struct segments_end {
  const unsigned char* at;
  bool ran_short;
};

// Converts the segments from `at` on that fit the segment template, while
// the text holds their vectors and the room their values.
VORDAX32_FORCE_INLINE segments_end take_fitting_segments(conversion& cv, template_tier& tier,
                                                         const unsigned char* at,
                                                         const unsigned char* end) {
  checked_template& c = tier.segment;
  const template_view t = view_of(c);
  const unsigned length = t.length;
  const std::size_t values = c.layout.value_count;
  const std::size_t reach = c.reach;
  const std::size_t need = room_needed(c);
  unsigned char* const pairs = tier.pairs.data() + pairs_headroom;
  const auto text_left = static_cast<std::size_t>(end - at);
  const auto room_left = static_cast<std::size_t>(cv.out_end - cv.out);
  std::size_t segments = text_left >= reach ? (text_left - reach) / length + 1 : 0;
  segments = std::min(segments, room_left >= need ? (room_left - need) / values + 1 : 0);
  unsigned char* out = cv.out;
  std::size_t fitted = 0;
  for (; fitted < segments; ++fitted) {
    std::uint32_t unused_address = 0;
    if (!fits_whole<0>(t, at, pairs, out, unused_address)) break;
    finish_line_values(c.layout, pairs, out);
    out += values;
    at += length;
  }
  cv.out = out;
  place_bytes(cv, fitted * values);
  const std::uint64_t before = c.fitted;
  c.fitted += fitted;
  count_fitted(tier.segment_learning, before, c.fitted);
  repay(tier.segment_tries, fitted);
  return segments_end{.at = at, .ran_short = fitted == segments};
}

// Whether a segment template may be learned at `at`: the policy allows, and
// the line goes on for a whole segment's length with no line end (near the
// line's end learning would fail, and cost all the same).
VORDAX32_FORCE_INLINE bool may_learn_segment_at(const template_tier& tier,
                                                std::uint64_t line_number, const unsigned char* at,
                                                const unsigned char* end) {
  const std::size_t needed = max_segment_length + 1;
  const auto left = static_cast<std::size_t>(end - at);
  return is_awake(tier.segment_learning, line_number) &&
         left >= std::max<std::size_t>(needed, 4 * block_size) &&
         std::memchr(at, '\n', needed) == nullptr && std::memchr(at, '\r', needed) == nullptr;
}

// Learns a segment template at `at`, where the line goes on for a whole
// segment's length, and converts the segments that fit it. Returns where it
// stopped.
inline segments_end learn_and_take_segments(conversion& cv, template_tier& tier,
                                            const unsigned char* at, const unsigned char* end) {
  // (Not initialised: each classify fills its block.)
  std::array<classified_block, 4> blocks;
  for (unsigned b = 0; b < blocks.size(); ++b) classify(at + b * block_size, blocks[b]);
  count_learning(tier.segment_learning, cv.state.line_number);
  checked_template& c = tier.segment;
  // (A learning that fails leaves the template there was.)
  if (!learn_segment(c.layout, blocks.data(), blocks.size(), at)) {
    return segments_end{.at = at, .ran_short = false};
  }
  cut_into_vectors(c);
  c.fitted = 0;
  return take_fitting_segments(cv, tier, at, end);
}

// Inside a line, between its values (with no bad field's blanks to settle):
// converts the segments from `at` on that fit the segment template, while
// the text holds them and the room their values; learns a segment template
// where there is none or the one there differs, if the policy allows. Where
// no segment fitted, the tries are charged. Returns where it stopped, still
// between values.
VORDAX32_NOINLINE const unsigned char* take_segments(conversion& cv, template_tier& tier,
                                                     const unsigned char* at,
                                                     const unsigned char* end) {
  // Where the segment template missed right after it fitted in the line,
  // the line's end is mostly near, and a segment's length after would miss
  // too: the walk goes on there, as far as the template's values.
  if (tier.segment_missed && tier.segment_missed_line == cv.state.line_number &&
      cv.state.bytes_converted < tier.segment_missed_bytes + tier.segment.layout.value_count) {
    return at;
  }
  const bool fitted_in_line = !tier.segment_missed && tier.segments_line == cv.state.line_number;
  tier.segments_line = cv.state.line_number;
  // The blanks before the next field change nothing.
  while (at < end && character_classes[*at] == class_blank) ++at;
  const unsigned char* const start = at;
  segments_end run{.at = at, .ran_short = false};
  const bool had_template = tier.segment.vectors != 0;
  if (had_template) run = take_fitting_segments(cv, tier, at, end);
  // A template that misses once may have met a damaged field: it is learned
  // anew only where it missed the time before too.
  const bool missed = run.at == start && !run.ran_short;
  if (missed && (!had_template || tier.segment_missed) &&
      may_learn_segment_at(tier, cv.state.line_number, at, end)) {
    run = learn_and_take_segments(cv, tier, at, end);
  }
  tier.segment_missed = run.at == start && !run.ran_short;
  if (tier.segment_missed) {
    tier.segment_missed_line = fitted_in_line ? cv.state.line_number : 0;
    tier.segment_missed_bytes = cv.state.bytes_converted;
    charge(tier.segment_tries, cv.state.line_number);
  }
  return run.at;
}
