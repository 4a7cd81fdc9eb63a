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

// Converts the segments from `at` on that fit the segment template `c`,
// while the text holds their vectors and the room their values. Returns where
// it stopped; `ran_short` says whether the text or the room did, rather than
// a segment that differs.
VORDAX32_FORCE_INLINE const unsigned char* take_fitting_segments(conversion& cv,
                                                                 template_tier& tier,
                                                                 const unsigned char* at,
                                                                 const unsigned char* end,
                                                                 bool& ran_short) {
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
  ran_short = fitted == segments;
  cv.out = out;
  place_bytes(cv, fitted * values);
  c.fitted += fitted;
  count_repaid(tier.segment_policy, fitted);
  return at;
}

// Inside a line, between its values (with no bad field's blanks to settle):
// converts the segments from `at` on that fit the segment template, while
// the text holds them and the room their values; learns a segment template
// where there is none or the one there differs, if the policy allows, and
// the line goes on for a whole segment's length. Returns where it stopped,
// still between values.
VORDAX32_NOINLINE const unsigned char* take_segments(conversion& cv, template_tier& tier,
                                                     const unsigned char* at,
                                                     const unsigned char* end) {
  // The blanks before the next field change nothing.
  while (at < end && character_classes[*at] == class_blank) ++at;
  checked_template& c = tier.segment;
  bool ran_short = false;
  if (c.vectors != 0) {
    at = take_fitting_segments(cv, tier, at, end, ran_short);
    if (ran_short) return at;
  }
  // Learning needs a whole segment's worth of the line, with no line end:
  // near the line's end it would fail, and cost all the same.
  const std::size_t needed = max_segment_length + 1;
  const auto left = static_cast<std::size_t>(end - at);
  if (!may_learn(tier.segment_policy, cv.state.line_number) ||
      left < std::max<std::size_t>(needed, 4 * block_size) ||
      std::memchr(at, '\n', needed) != nullptr || std::memchr(at, '\r', needed) != nullptr) {
    return at;
  }
  // (Not initialised: each classify fills its block.)
  std::array<classified_block, 4> blocks;
  for (unsigned b = 0; b < blocks.size(); ++b) classify(at + b * block_size, blocks[b]);
  count_learning(tier.segment_policy, cv.state.line_number);
  c.fitted = 0;
  c.vectors = 0;
  if (!learn_segment(c.layout, blocks.data(), blocks.size(), at)) return at;
  cut_into_vectors(c);
  return take_fitting_segments(cv, tier, at, end, ran_short);
}
