// SPDX-License-Identifier: MIT
// The template tier's lines: each line at a line's start checked against the
// kept line templates (block/line_template.h) a vector at a time, and when
// one fits, converted from the line's digit pairs at the template's
// positions; a new template learned where none fits and the policy allows
// (block/template_tier.h). A line that breaks every template is handed to the
// mask walk after the last field that it still holds as the first template
// does. Empty lines and lines without an address break nothing.
// Part of the generic stage: compiled once for each path, inside its namespace
// (see generic/path_contract.h).

#ifndef VORDAX32_PATH
#error "the generic stage is compiled inside a path: include a path's begin header first"
#endif

// The vectors that a check of `length` characters reads.
constexpr unsigned vectors_for(unsigned length) {
  return static_cast<unsigned>((length + vector_width - 1) / vector_width);
}

// Checks the line at `line` against the template `t`, `vectors` vectors of
// it, in one pass: compares its pattern with the template's, and stores its
// digit pairs (into `pairs`) and the values at the template's positions (from
// `out` on; see store_line_values). Returns whether every character fits,
// with the line's address, as the template places it, in `address`.
VORDAX32_FORCE_INLINE bool fits_whole(const line_template& t, unsigned vectors,
                                      const unsigned char* line, unsigned char* pairs,
                                      unsigned char* out, std::uint32_t& address) {
  const byte_vector digit = splat<byte_vector>(pattern_digit);
  byte_vector fits = equal(digit, digit);
  byte_vector values_before = splat<byte_vector>(0);
  std::uint64_t first_pairs = 0;
  for (unsigned v = 0; v < vectors; ++v) {
    const std::size_t at = v * vector_width;
    const byte_vector chars = load<byte_vector>(line + at);
    const byte_vector digit_lanes = in_class<class_digit>(chars);
    const byte_vector same =
        equal(select(digit_lanes, digit, chars), load<byte_vector>(t.pattern.data() + at));
    fits = both(fits, either(same, load<byte_vector>(t.past_end.data() + at)));
    const byte_vector values = digit_values(chars, digit_lanes);
    const byte_vector digit_pairs = pair_values(values, values_before);
    values_before = values;
    if (v == 0) first_pairs = first_lanes(digit_pairs);
    store_line_values(digit_pairs, v, t, pairs, out);
  }
  address = t.address_end < 8 ? address_from_first_lanes(first_pairs, t.address_end)
                              : template_address(t.address_end, pairs);
  return all_of(fits);
}

// The first character of the line at `line` that does not fit the template
// `t`, or its length when every one does.
inline unsigned first_difference(const line_template& t, unsigned vectors,
                                 const unsigned char* line) {
  const byte_vector digit = splat<byte_vector>(pattern_digit);
  for (unsigned v = 0; v < vectors; ++v) {
    const std::size_t at = v * vector_width;
    const byte_vector chars = load<byte_vector>(line + at);
    const byte_vector same = equal(select(in_class<class_digit>(chars), digit, chars),
                                   load<byte_vector>(t.pattern.data() + at));
    const std::uint64_t fits = bit_mask(either(same, load<byte_vector>(t.past_end.data() + at)));
    const std::uint64_t differ = ~fits & bits_below(vector_width);
    if (differ != 0) return static_cast<unsigned>(at) + lowest(differ);
  }
  return t.length;
}

// How a run of fitting lines ended: the text or the room ran short, or the
// line at the stop differs from the template at `breaks_at`.
struct fit_stop {
  bool ran_short;
  unsigned breaks_at;
};

// Converts the lines from `at` on that fit the template `c` whole (or whose
// line end a carriage return ends early), while the text holds their vectors
// and the room their values: the number of lines that both hold is worked out
// first, and each line takes one branch for its fit. Returns where it
// stopped, at a line's start. The state is kept in locals meanwhile: stores
// of bytes could alias it, and would have it loaded again after each.
VORDAX32_FORCE_INLINE const unsigned char* take_fitting_lines(conversion& cv, template_tier& tier,
                                                              checked_template& c,
                                                              const unsigned char* at,
                                                              const unsigned char* end,
                                                              fit_stop& stop) {
  const line_template& t = c.layout;
  const unsigned length = t.length;
  const std::size_t values = t.value_count;
  const std::uint64_t bad_fields = t.bad_fields;
  const bool ends_with_carriage_return = t.ends_with_carriage_return;
  const unsigned vectors = c.vectors;
  const std::size_t reach = vectors * vector_width;
  const std::size_t need = values + template_store_overrun;
  unsigned char* const pairs = tier.pairs.data() + pairs_headroom;
  unsigned char* const out_end = cv.out_end;
  conversion_state& state = cv.state;
  std::uint32_t expected = state.expected_address;
  bool address_seen = state.address_seen;
  std::uint64_t line_number = state.line_number;
  std::uint64_t bytes_converted = state.bytes_converted;
  bool after_carriage_return = state.line.after_carriage_return;
  unsigned char* out = cv.out;
  stop = fit_stop{.ran_short = true, .breaks_at = 0};
  for (;;) {
    // The lines that the text and the room hold, each counted at the
    // template's length (a line that a carriage return ends early is shorter).
    const auto text_left = static_cast<std::size_t>(end - at);
    const auto room_left = static_cast<std::size_t>(out_end - out);
    std::size_t lines = text_left >= reach ? (text_left - reach) / length + 1 : 0;
    if (values > 0)
      lines = std::min(lines, room_left >= need ? (room_left - need) / values + 1 : 0);
    std::size_t fitted = 0;
    std::uint32_t address = 0;
    for (; fitted < lines; ++fitted) {
      if (!fits_whole(t, vectors, at, pairs, out, address)) [[unlikely]] {
        break;
      }
      finish_line_values(t, pairs, out);
      const bool mismatch = address_seen && address != expected;
      out += values;
      bytes_converted += values;
      expected = address + static_cast<std::uint32_t>(values);
      address_seen = true;
      if (mismatch || bad_fields != 0) [[unlikely]] {
        report_line_warnings(cv.warnings, mismatch, bad_fields, line_number);
      }
      ++line_number;
      after_carriage_return = ends_with_carriage_return;
      at += length;
    }
    if (fitted == lines) break;
    // The line differs somewhere. Past its first carriage return, it has
    // ended there, and fits.
    const unsigned d = first_difference(t, vectors, at);
    if (d <= t.fields_end) {
      stop = fit_stop{.ran_short = false, .breaks_at = d};
      break;
    }
    finish_line_values(t, pairs, out);
    const bool mismatch = address_seen && address != expected;
    out += values;
    bytes_converted += values;
    expected = address + static_cast<std::uint32_t>(values);
    address_seen = true;
    if (mismatch || bad_fields != 0) {
      report_line_warnings(cv.warnings, mismatch, bad_fields, line_number);
    }
    ++line_number;
    after_carriage_return = true;
    at += d;
  }
  const std::uint64_t converted = line_number - state.line_number;
  if (converted != 0) {
    state.expected_address = expected;
    state.address_seen = address_seen;
    state.line_number = line_number;
    state.bytes_converted = bytes_converted;
    state.line = line_progress{};
    state.line.after_carriage_return = after_carriage_return;
    cv.out = out;
    c.fitted += converted;
    count_repaid(tier.line_policy, converted);
  }
  return at;
}

// What the start of the line at `at` shows, before `end`: blanks and a line
// end (or the rest of one), a first field that is no valid address, or one
// that is; or the text runs short of saying.
enum class line_kind : unsigned char { ends_at_once, skipped, has_address, unknown };

inline line_kind kind_of_line(const unsigned char* at, const unsigned char* end) {
  while (at < end && character_classes[*at] == class_blank) ++at;
  if (at == end) return line_kind::unknown;
  const unsigned char first = character_classes[*at];
  if ((first & (class_line_feed | class_carriage_return)) != 0) return line_kind::ends_at_once;
  if ((first & (class_nul | class_end_of_data)) != 0) return line_kind::unknown;
  bool valid = true;
  for (; at < end; ++at) {
    const unsigned char kind = character_classes[*at];
    if (kind == class_digit) continue;
    if ((kind & (class_blank | class_line_feed | class_carriage_return | class_nul)) != 0) {
      return valid ? line_kind::has_address : line_kind::skipped;
    }
    if (kind == class_end_of_data) return line_kind::unknown;
    valid = false;
  }
  return line_kind::unknown;
}

// Whether `ch` is a line feed or a carriage return.
VORDAX32_FORCE_INLINE bool is_line_end_character(unsigned char ch) {
  return (character_classes[ch] & (class_line_feed | class_carriage_return)) != 0;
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

// Reads the line end at `at` through the character reader, with the line's
// blanks before it (kind_of_line says they are there), or the rest of the
// line end before it that goes on there; and then the rest of its own that
// goes on after it. Returns where the next line starts, or `end`.
inline const unsigned char* read_line_end(conversion& cv, const unsigned char* at,
                                          const unsigned char* end) {
  if (!cv.state.line.after_carriage_return || !is_line_end_character(*at)) {
    const std::uint64_t line_number = cv.state.line_number;
    while (at < end && cv.state.line_number == line_number) read_character(cv, *at++);
  }
  while (at < end && cv.state.line.after_carriage_return && is_line_end_character(*at)) {
    read_character(cv, *at++);
  }
  return at;
}

// Learns a line template from the line at `at` into the kept template that
// was fitted longest ago, which is then tried first. Classifies only the
// blocks that the line needs. Returns whether it learned one; `counted` says
// whether it took the text for a line at all (false when the text ran short
// of the line's end before template_blocks blocks).
inline bool learn_line(template_tier& tier, const unsigned char* at, const unsigned char* end,
                       bool& counted) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): each classify fills its block
  std::array<classified_block, template_blocks> blocks;
  const auto whole = static_cast<unsigned>(
      std::min<std::size_t>(static_cast<std::size_t>(end - at) / block_size, template_blocks));
  unsigned count = 0;
  bool line_ends = false;
  while (count < whole && !line_ends) {
    classify(at + count * block_size, blocks[count]);
    const class_masks& m = blocks[count].masks;
    ++count;
    // The line ends in this block, unless a carriage return ends the block.
    line_ends =
        ((m.line_feeds | m.carriage_returns) & ~last_bit) != 0 || (m.line_feeds & last_bit) != 0;
  }
  counted = line_ends || count == template_blocks;
  if (!counted) return false;
  const unsigned char slot = tier.order[line_templates_kept - 1];
  checked_template& c = tier.lines[slot];
  if (!learn_template(c.layout, blocks.data(), count, at)) return false;
  c.vectors = vectors_for(c.layout.length);
  c.fitted = 0;
  std::copy_backward(tier.order.begin(), tier.order.end() - 1, tier.order.end());
  tier.order[0] = slot;
  return true;
}

// Tries the kept templates after the first on the line at `at`; the first
// that fits it whole is then tried first. Returns whether one did.
inline bool fits_a_kept_template(template_tier& tier, const conversion& cv, const unsigned char* at,
                                 const unsigned char* end) {
  unsigned char* const pairs = tier.pairs.data() + pairs_headroom;
  for (unsigned i = 1; i < line_templates_kept; ++i) {
    const checked_template& c = tier.lines[tier.order[i]];
    if (c.vectors == 0 || static_cast<std::size_t>(end - at) < c.vectors * vector_width ||
        static_cast<std::size_t>(cv.out_end - cv.out) <
            c.layout.value_count + template_store_overrun) {
      continue;
    }
    std::uint32_t address = 0;
    if (!fits_whole(c.layout, c.vectors, at, pairs, cv.out, address) &&
        first_difference(c.layout, c.vectors, at) <= c.layout.fields_end) {
      continue;
    }
    const unsigned char slot = tier.order[i];
    std::copy_backward(tier.order.begin(), tier.order.begin() + i, tier.order.begin() + i + 1);
    tier.order[0] = slot;
    return true;
  }
  return false;
}

// Converts lines from `at`, which starts one, by the line templates, while
// the text holds a line's vectors and the room its values; where no kept
// template fits a line, learns one from it if the policy allows. Returns
// where it stopped: at the start of a line that the walk is to take, or
// inside a line that broke the template, with the line state set as the
// character reader would have it there.
VORDAX32_NOINLINE const unsigned char* convert_lines(conversion& cv, template_tier& tier,
                                                     const unsigned char* at,
                                                     const unsigned char* end) {
  unsigned char* const pairs = tier.pairs.data() + pairs_headroom;
  for (;;) {
    checked_template& first = tier.lines[tier.order[0]];
    fit_stop stop{.ran_short = false, .breaks_at = 0};
    if (first.vectors != 0) {
      at = take_fitting_lines(cv, tier, first, at, end, stop);
      if (stop.ran_short) return at;
    }
    // The line at `at` breaks the first template, or there is none.
    switch (kind_of_line(at, end)) {
      case line_kind::ends_at_once:
        at = read_line_end(cv, at, end);
        continue;
      case line_kind::skipped:
        // Read as the character reader would: the rest of it changes nothing.
        cv.state.line.line_open = true;
        cv.state.line.after_carriage_return = false;
        cv.state.line.phase = line_phase::skipping;
        at = end_of_skipped_line(at, end);
        if (at == end || *at == end_of_data) return at;
        at = read_line_end(cv, at, end);
        continue;
      case line_kind::unknown:
        return at;
      case line_kind::has_address:
        break;
    }
    const bool may_learn_here = may_learn(tier.line_policy, cv.state.line_number);
    if (may_learn_here && fits_a_kept_template(tier, cv, at, end)) continue;
    if (may_learn_here) {
      bool counted = false;
      const bool learned = learn_line(tier, at, end, counted);
      if (counted) count_learning(tier.line_policy, cv.state.line_number);
      if (learned) continue;
      if (!counted) return at;
    }
    if (first.vectors == 0 || stop.breaks_at == 0) return at;
    // The fields of the line that still hold as the first template has
    // them are settled; the walk goes on after them.
    std::uint32_t address = 0;
    static_cast<void>(fits_whole(first.layout, first.vectors, at, pairs, cv.out, address));
    finish_line_values(first.layout, pairs, cv.out);
    return at + settle_broken_line(cv, first.layout, pairs, stop.breaks_at);
  }
}
