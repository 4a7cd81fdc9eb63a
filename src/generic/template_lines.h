// SPDX-License-Identifier: MIT
// The template tier: text that fits a template (block/line_template.h),
// checked against it a vector at a time and converted from its digit pairs at
// the template's positions. Whole lines by the line template, first of the
// block converter: a line that breaks it is handed to the mask walk after the
// last field that it still holds as the template does. And, inside a line too
// long for a line template, segments of its fields by the segment template.
// Part of the generic stage: compiled once for each path, inside its namespace
// (see generic/path_contract.h).

#ifndef VORDAX32_PATH
#error "the generic stage is compiled inside a path: include a path's begin header first"
#endif

// Cuts the template's masks into the path's vectors (checked_template).
inline void cut_into_vectors(checked_template& c) {
  const line_template& t = c.layout;
  unsigned digits_end = 0;  // after the last digit
  for (unsigned w = 0; w < template_windows; ++w) {
    if (t.digits[w] != 0) digits_end = 64 * w + highest(t.digits[w]) + 1;
  }
  c.vectors = static_cast<unsigned>((digits_end + vector_width - 1) / vector_width);
  c.tail = std::min(c.vectors * static_cast<unsigned>(vector_width), t.length);
  for (unsigned v = 0; v < c.vectors; ++v) {
    const unsigned at = v * static_cast<unsigned>(vector_width);
    c.vector_same[v] = t.same[at / 64] >> (at % 64) & bits_below(vector_width);
    c.vector_digits[v] = t.digits[at / 64] >> (at % 64) & bits_below(vector_width);
  }
}

// Checks the text at `text` against the template, a vector at a time, and
// stores its digit pairs from `pairs` on as it goes, as far as the vector
// where it differs. Returns the first character that differs, or the
// template's length.
VORDAX32_FORCE_INLINE unsigned check_against(const checked_template& c, const unsigned char* text,
                                             unsigned char* pairs) {
  const unsigned char* const characters = c.layout.characters.data();
  const unsigned vectors = c.vectors;
  byte_vector values_before = splat<byte_vector>(0);
  for (unsigned v = 0; v < vectors; ++v) {
    const std::size_t at = v * vector_width;
    const byte_vector chars = load<byte_vector>(text + at);
    const byte_vector digit_lanes = in_class<class_digit>(chars);
    const byte_vector values = digit_values(chars, digit_lanes);
    store(pair_values(values, values_before), pairs + at);
    values_before = values;
    const std::uint64_t same = bit_mask(equal(chars, load<byte_vector>(characters + at)));
    const std::uint64_t differ =
        (c.vector_same[v] & ~same) | (c.vector_digits[v] & ~bit_mask(digit_lanes));
    if (differ != 0) return static_cast<unsigned>(at) + lowest(differ);
  }
  const unsigned length = c.layout.length;
  for (unsigned at = c.tail; at < length; ++at) {
    if (text[at] != characters[at]) return at;
  }
  return length;
}

// Counts a line template wasted; a few wasted in a row set the tier to rest.
inline void count_waste(template_tier& tier, std::uint64_t line_number) {
  constexpr unsigned tolerated = 3;
  constexpr unsigned longest_rest = 24;  // 2^24 lines
  ++tier.wasted;
  if (tier.wasted >= tolerated) {
    tier.resting_until =
        line_number + (std::uint64_t{1} << std::min(tier.wasted - tolerated, longest_rest));
  }
}

// Classifies as many windows of the text at `at` as it holds, up to
// template_windows, into `windows`; returns how many.
VORDAX32_FORCE_INLINE unsigned classify_windows(const unsigned char* at, std::size_t whole_windows,
                                                classified_block* windows) {
  const auto count = static_cast<unsigned>(std::min<std::size_t>(whole_windows, template_windows));
  for (unsigned w = 0; w < count; ++w) classify(at + w * block_size, windows[w]);
  return count;
}

// Learns a line template from the line at `at`. Returns whether it did.
VORDAX32_FORCE_INLINE bool learn_line(template_tier& tier, const unsigned char* at,
                                      std::size_t whole_windows, std::uint64_t line_number) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): each classify fills its window
  std::array<classified_block, template_windows> windows;
  const unsigned count = classify_windows(at, whole_windows, windows.data());
  checked_template& c = tier.line;
  if (c.unused) count_waste(tier, line_number);
  c.broke = false;
  c.unused = learn_template(c.layout, windows.data(), count, at);
  if (!c.unused) {
    count_waste(tier, line_number);
    return false;
  }
  cut_into_vectors(c);
  return true;
}

// Converts the lines from `at` on that fit the template whole (or whose line
// end a carriage return ends early), while the text holds their windows and
// the room their values. Returns where it stopped, at a line's start; when
// that line broke the template, `breaks_at` is where it differs (0 when the
// text or the room ran short). The state is kept in locals meanwhile: stores
// of bytes could alias it, and would have it loaded again after each.
VORDAX32_FORCE_INLINE const unsigned char* take_fitting_lines(conversion& cv, template_tier& tier,
                                                              const unsigned char* at,
                                                              const unsigned char* end,
                                                              unsigned& breaks_at) {
  const checked_template& c = tier.line;
  const line_template& t = c.layout;
  const unsigned length = t.length;
  const unsigned line_end = t.line_end;
  const std::size_t values = t.value_count;
  const std::uint64_t bad_fields = t.bad_fields;
  const bool has_address = t.has_address;
  const bool ends_with_carriage_return = t.ends_with_carriage_return;
  const unsigned address_end = t.fields[0].end;
  const std::uint32_t address_kept = t.address_kept;
  const unsigned groups = (c.tail + 15) / 16;
  unsigned char* const out_end = cv.out_end;
  const auto span =
      static_cast<std::ptrdiff_t>((length + block_size - 1) / block_size * block_size);
  const auto room = static_cast<std::ptrdiff_t>(values + block_room);
  unsigned char* const pairs = tier.pairs.data() + pairs_headroom;
  conversion_state& state = cv.state;
  std::uint32_t expected = state.expected_address;
  bool address_seen = state.address_seen;
  std::uint64_t line_number = state.line_number;
  std::uint64_t bytes_converted = state.bytes_converted;
  bool after_carriage_return = state.line.after_carriage_return;
  unsigned char* out = cv.out;
  breaks_at = 0;
  while (end - at >= span && out_end - out >= room) {
    const unsigned fits_up_to = check_against(c, at, pairs);
    if (fits_up_to != length && fits_up_to <= line_end) {
      breaks_at = fits_up_to;
      break;
    }
    if (has_address) {
      const std::uint32_t address = template_address(address_end, address_kept, pairs);
      const bool mismatch = address_seen && address != expected;
      store_template_values(t, groups, pairs, out);
      out += values;
      bytes_converted += values;
      expected = address + static_cast<std::uint32_t>(values);
      address_seen = true;
      if (mismatch || bad_fields != 0) {
        report_line_warnings(cv.warnings, mismatch, bad_fields, line_number);
      }
    }
    ++line_number;
    // A carriage return may end the line before the rest of the
    // template's line end.
    after_carriage_return = fits_up_to == length ? ends_with_carriage_return : true;
    at += fits_up_to;
  }
  if (line_number != state.line_number) {
    state.expected_address = expected;
    state.address_seen = address_seen;
    state.line_number = line_number;
    state.bytes_converted = bytes_converted;
    state.line = line_progress{};
    state.line.after_carriage_return = after_carriage_return;
    cv.out = out;
  }
  return at;
}

// Converts lines from `at`, which starts one, by the line template, while the
// text holds a line's windows and the room its values; learns a template
// where there is none, or where the one there has broken on two lines in a
// row. Returns where it stopped: at the start of a line that the walk is to
// take, or inside a line that broke the template, with the line state set as
// the character reader would have it there.
VORDAX32_NOINLINE const unsigned char* convert_lines(conversion& cv, template_tier& tier,
                                                     const unsigned char* at,
                                                     const unsigned char* end) {
  checked_template& c = tier.line;
  for (;;) {
    const bool learning = c.layout.length == 0 || c.broke;
    if (learning) {
      const auto whole_windows = static_cast<std::size_t>(end - at) / block_size;
      if (whole_windows == 0 || !learn_line(tier, at, whole_windows, cv.state.line_number)) {
        return at;
      }
    }
    const std::uint64_t first_line = cv.state.line_number;
    unsigned breaks_at = 0;
    at = take_fitting_lines(cv, tier, at, end, breaks_at);
    // The line a template was learned from fits it, first of all.
    if (cv.state.line_number > first_line + (learning ? 1 : 0)) {
      tier.wasted = 0;
      c.unused = false;
    }
    if (breaks_at == 0) return at;
    c.broke = true;
    // A template that broke before any line reused it is replaced at once.
    if (c.unused) continue;
    unsigned char* const pairs = tier.pairs.data() + pairs_headroom;
    store_template_values(c.layout, (c.tail + 15) / 16, pairs, cv.out);
    return at + settle_broken_line(cv, c.layout, pairs, breaks_at);
  }
}

// Inside a line, between its values (with no bad field's blanks to settle):
// converts the segments from `at` on that fit the segment template, while the
// text holds them and the room their values; learns a segment template where
// there is none, or where the one there broke. Returns where it stopped,
// still between values.
VORDAX32_NOINLINE const unsigned char* take_segments(conversion& cv, template_tier& tier,
                                                     const unsigned char* at,
                                                     const unsigned char* end) {
  // The blanks before the next field change nothing.
  while (at < end && character_classes[*at] == class_blank) ++at;
  checked_template& c = tier.segment;
  bool learning = c.layout.length == 0 || c.broke;
  if (learning) {
    const auto whole_windows = static_cast<std::size_t>(end - at) / block_size;
    if (whole_windows == 0) return at;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): each classify fills its window
    std::array<classified_block, template_windows> windows;
    const unsigned count = classify_windows(at, whole_windows, windows.data());
    if (c.unused) ++tier.segments_wasted;
    c.broke = false;
    c.unused = learn_segment(c.layout, windows.data(), count, at);
    if (!c.unused) {
      ++tier.segments_wasted;
      return at;
    }
    cut_into_vectors(c);
  }
  const line_template& t = c.layout;
  const unsigned length = t.length;
  const std::size_t values = t.value_count;
  const unsigned groups = (c.tail + 15) / 16;
  const auto span =
      static_cast<std::ptrdiff_t>((length + block_size - 1) / block_size * block_size);
  const auto room = static_cast<std::ptrdiff_t>(values + block_room);
  unsigned char* const pairs = tier.pairs.data() + pairs_headroom;
  unsigned char* const out_end = cv.out_end;
  unsigned char* out = cv.out;
  std::size_t placed = 0;
  while (end - at >= span && out_end - out >= room) {
    if (check_against(c, at, pairs) != length) {
      c.broke = true;
      break;
    }
    store_template_values(t, groups, pairs, out);
    out += values;
    placed += values;
    at += length;
    if (!learning) c.unused = false;
    learning = false;
  }
  cv.out = out;
  place_bytes(cv, placed);
  return at;
}
