// SPDX-License-Identifier: MIT
// The template tier's lines: each line at a line's start checked against the
// kept line templates (generic/template_checks.h), and when one fits,
// converted from the line's digit pairs at the template's positions; a new
// template learned where none fits and the policy allows
// (tier/template_tier.h). A line that breaks every template is handed to the
// mask walk after the last field that it still holds as the first template
// does. Empty lines and lines without an address break nothing.
//
// Where a line breaks the first template, the template that fitted the line
// after it the last time it broke is tried first, by a few characters and
// then by the whole check as the first template, without leaving the run of
// lines: listings that go back and forth between a few layouts mostly do so
// in the same order.
// Part of the generic stage: compiled once for each path, inside its namespace
// (see generic/path_contract.h).

#ifndef VORDAX32_PATH
#error "the generic stage is compiled inside a path: include a path's begin header first"
#endif

// Makes order[i] the kept template tried first, the ones before it moving one
// place on.
VORDAX32_FORCE_INLINE void bring_to_front(template_tier& tier, unsigned i) {
  const unsigned char slot = tier.order[i];
  for (; i > 0; --i) tier.order[i] = tier.order[i - 1];
  tier.order[0] = slot;
}

// Where the run of lines last switched to a template's successor, and which
// template broke there: the successor is tried once a line.
struct switch_note {
  const unsigned char* at;
  unsigned char left;
  bool untried;  // the successor, first now, is too wide for the run that took it
};

// The conversion's state while a run of lines fits templates, in locals:
// stores of bytes could alias the state, and would have it loaded again after
// each line.
struct run_state {
  const unsigned char* at;
  unsigned char* out;
  std::uint32_t expected;
  bool address_seen;
  bool after_carriage_return;
  std::uint64_t line_number;
  std::uint64_t bytes_converted;
  std::uint64_t fitted;  // lines that fitted a template
};

VORDAX32_FORCE_INLINE run_state start_run(const conversion& cv, const unsigned char* at) {
  return run_state{.at = at,
                   .out = cv.out,
                   .expected = cv.state.expected_address,
                   .address_seen = cv.state.address_seen,
                   .after_carriage_return = cv.state.line.after_carriage_return,
                   .line_number = cv.state.line_number,
                   .bytes_converted = cv.state.bytes_converted,
                   .fitted = 0};
}

// The run ends at a line's start: the state is what the run made it.
VORDAX32_FORCE_INLINE void end_run(conversion& cv, template_tier& tier, const run_state& r) {
  count_repaid(tier.line_policy, r.fitted);
  conversion_state& state = cv.state;
  state.expected_address = r.expected;
  state.address_seen = r.address_seen;
  state.line_number = r.line_number;
  state.bytes_converted = r.bytes_converted;
  state.line = line_progress{};
  state.line.after_carriage_return = r.after_carriage_return;
  cv.out = r.out;
}

// The template that a run fits, in locals.
struct run_template {
  checked_template* c;
  template_view t;
  std::size_t values;
  std::uint64_t bad_fields;
  bool ends_with_carriage_return;
  std::ptrdiff_t reach;         // what a check of a line reads
  std::ptrdiff_t need;          // the room that a line's values need
  std::uint64_t fitted_before;  // the run's fitted lines when it was taken
};

VORDAX32_FORCE_INLINE run_template take_template(checked_template& c, const run_state& r) {
  return run_template{.c = &c,
                      .t = view_of(c),
                      .values = c.layout.value_count,
                      .bad_fields = c.layout.bad_fields,
                      .ends_with_carriage_return = c.layout.ends_with_carriage_return,
                      .reach = static_cast<std::ptrdiff_t>(c.reach),
                      .need = static_cast<std::ptrdiff_t>(room_needed(c)),
                      .fitted_before = r.fitted};
}

// The lines that `rt` fitted since it was taken count as its own.
VORDAX32_FORCE_INLINE void leave_template(const run_template& rt, const run_state& r) {
  rt.c->fitted += r.fitted - rt.fitted_before;
}

// One line fitted, `used` characters of it: its bytes, its warnings, and the
// count goes on from its address.
VORDAX32_FORCE_INLINE void take_line(conversion& cv, run_state& r, const run_template& rt,
                                     const unsigned char* pairs, std::uint32_t address,
                                     unsigned used) {
  finish_line_values(rt.c->layout, pairs, r.out);
  const bool mismatch = r.address_seen && address != r.expected;
  r.out += rt.values;
  r.bytes_converted += rt.values;
  r.expected = address + static_cast<std::uint32_t>(rt.values);
  r.address_seen = true;
  if (mismatch || rt.bad_fields != 0) [[unlikely]] {
    report_line_warnings(cv.warnings, mismatch, rt.bad_fields, r.line_number);
  }
  ++r.line_number;
  ++r.fitted;
  r.at += used;
}

// Converts the lines that fit `rt` whole, one branch each, up to the last
// place where a line may start and its values go. With `watching`, a line's
// first characters are compared first: while the layout keeps changing, a
// line that is not the template's is mostly told by them. Returns whether
// the last line checked fitted (so that the text or the room stopped the run).
template <unsigned most_vectors, bool watching>
VORDAX32_FORCE_INLINE bool take_whole_lines(conversion& cv, run_state& r, const run_template& rt,
                                            unsigned char* pairs, const unsigned char* last_line,
                                            const unsigned char* last_out, std::uint32_t& address) {
  bool fits = false;
  while (r.at <= last_line && r.out <= last_out) {
    fits = (!watching || first_characters_fit(rt.t, r.at)) &&
           fits_whole<most_vectors>(rt.t, r.at, pairs, r.out, address);
    if (!fits) [[unlikely]] {
      break;
    }
    take_line(cv, r, rt, pairs, address, rt.t.length);
  }
  return fits;
}

// Converts the lines from `at` on that fit the first kept template whole (or
// whose line end a carriage return ends early), and the empty lines between
// them, while the text holds their characters and the room their values.
// Where a line breaks the template, the template's successor is taken, when
// its first characters fit the line. Returns where it stopped, at a line's
// start; `ran_short` says whether the text or the room did, rather than a
// line that breaks the first template. Templates of at most `most_vectors`
// vectors are checked without a loop (see for_each_vector); a successor of
// more ends the run, with `note` saying so.
template <unsigned most_vectors>
VORDAX32_FORCE_INLINE const unsigned char* run_fitting_lines(conversion& cv, template_tier& tier,
                                                             const unsigned char* at,
                                                             const unsigned char* end,
                                                             bool& ran_short, switch_note& note) {
  unsigned char* const pairs = tier.pairs.data() + pairs_headroom;
  unsigned char* const out_end = cv.out_end;
  run_state r = start_run(cv, at);
  run_template rt = take_template(tier.lines[tier.order[0]], r);
  // After the run switched templates, until a run of a template's lines is
  // long again.
  bool watching = false;
  constexpr std::ptrdiff_t watch_runs_shorter_than = 16;
  std::uint32_t address = 0;
  ran_short = false;
  for (;;) {
    if (end - r.at < rt.reach || out_end - r.out < rt.need) {
      ran_short = true;
      break;
    }
    const unsigned char* const last_line = end - rt.reach;
    const unsigned char* const last_out = out_end - rt.need;
    const unsigned char* const run = r.at;
    const bool fits =
        watching
            ? take_whole_lines<most_vectors, true>(cv, r, rt, pairs, last_line, last_out, address)
            : take_whole_lines<most_vectors, false>(cv, r, rt, pairs, last_line, last_out, address);
    if (r.at != run) r.after_carriage_return = rt.ends_with_carriage_return;
    if (r.at - run >= watch_runs_shorter_than * static_cast<std::ptrdiff_t>(rt.t.length)) {
      watching = false;
    }
    if (fits || r.at > last_line || r.out > last_out) continue;  // ran short, said above
    // The line differs somewhere. An empty line, or the rest of a line end,
    // as the character reader reads it.
    // Where empty lines come between lines, they are mostly told apart by
    // the first characters.
    const unsigned char first = *r.at;
    if (first == '\n' || first == '\r') {
      if (!r.after_carriage_return) ++r.line_number;
      r.after_carriage_return = first == '\r';
      ++r.at;
      watching = true;
      continue;
    }
    // Past a carriage return that starts the template's line end, the line
    // has ended there, and fits.
    unsigned used = 0;
    if (ends_early(rt.t, r.at, used)) {
      take_line(cv, r, rt, pairs, address, used);
      r.after_carriage_return = true;
      continue;
    }
    // The template that followed this one the last time it broke.
    if (r.at == note.at) break;
    const unsigned char next = rt.c->successor;
    unsigned i = 1;
    while (i < line_templates_kept && tier.order[i] != next) ++i;
    if (i == line_templates_kept || !may_fit(tier.lines[next], r.at, end, r.out, out_end)) break;
    note = switch_note{.at = r.at, .left = tier.order[0], .untried = false};
    watching = true;
    bring_to_front(tier, i);
    if (most_vectors != 0 && tier.lines[next].vectors > most_vectors) {
      note.untried = true;
      break;
    }
    leave_template(rt, r);
    rt = take_template(tier.lines[next], r);
  }
  if (r.at != at) {
    leave_template(rt, r);
    end_run(cv, tier, r);
  }
  return r.at;
}

// run_fitting_lines for the first kept template's number of vectors.
VORDAX32_FORCE_INLINE const unsigned char* take_fitting_lines(conversion& cv, template_tier& tier,
                                                              const unsigned char* at,
                                                              const unsigned char* end,
                                                              bool& ran_short, switch_note& note) {
  const unsigned vectors = tier.lines[tier.order[0]].vectors;
  if (vectors <= 2) return run_fitting_lines<2>(cv, tier, at, end, ran_short, note);
  if (vectors <= 4) return run_fitting_lines<4>(cv, tier, at, end, ran_short, note);
  if (vectors <= 8) return run_fitting_lines<8>(cv, tier, at, end, ran_short, note);
  // Lines of up to 128 characters are checked without a loop on every path:
  // the portable path's words need 16 for them.
  if constexpr (vector_width < 16) {
    if (vectors <= 16) return run_fitting_lines<16>(cv, tier, at, end, ran_short, note);
  }
  return run_fitting_lines<0>(cv, tier, at, end, ran_short, note);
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
// carriage return or 0x1A stands, or `end`. A vector at a time, then a
// character at a time.
inline const unsigned char* end_of_skipped_line(const unsigned char* text,
                                                const unsigned char* end) {
  for (; end - text >= static_cast<std::ptrdiff_t>(vector_width); text += vector_width) {
    const byte_vector chars = load<byte_vector>(text);
    const std::uint64_t stops = bit_mask(
        bit_or(bit_or(in_class<class_line_feed>(chars), in_class<class_carriage_return>(chars)),
               in_class<class_end_of_data>(chars)));
    if (stops != 0) return text + lowest(stops);
  }
  constexpr unsigned char stop = class_line_feed | class_carriage_return | class_end_of_data;
  while (text < end && (character_classes[*text] & stop) == 0) ++text;
  return text;
}

// The line feed or carriage return at `at` ends a line whose fields have
// ended, and that owes no warning, as the character reader ends it.
VORDAX32_FORCE_INLINE void end_line_without_warnings(conversion& cv, unsigned char line_end) {
  ++cv.state.line_number;
  cv.state.line = line_progress{};
  cv.state.line.after_carriage_return = line_end == '\r';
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
  // (Not initialised: each classify fills its block.)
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
  checked_template& c = tier.lines[tier.order[line_templates_kept - 1]];
  if (!learn_template(c.layout, blocks.data(), count, at)) return false;
  cut_into_vectors(c);
  c.fitted = 0;
  c.successor = no_successor;
  bring_to_front(tier, line_templates_kept - 1);
  return true;
}

// Whether the kept template `c` fits the line at `at` whole.
VORDAX32_FORCE_INLINE bool kept_template_fits(const checked_template& c, const conversion& cv,
                                              const unsigned char* at, const unsigned char* end) {
  if (!may_fit(c, at, end, cv.out, cv.out_end)) return false;
  const template_view view = view_of(c);
  unsigned d = 0;
  return fits_without_values(view, at) || ends_early(view, at, d);
}

// The line at `at` broke the first kept template, and the template that
// followed it the last time did not fit it either: tries the other kept
// templates from the most recently fitted, but `tried`; the first that fits
// is then tried first, and noted as the one that follows the template that
// broke. Returns whether one did.
inline bool switch_to_a_kept_template(template_tier& tier, const conversion& cv,
                                      const unsigned char* at, const unsigned char* end,
                                      unsigned char tried) {
  const unsigned char broke = tier.order[0];
  for (unsigned i = 1; i < line_templates_kept; ++i) {
    const unsigned char slot = tier.order[i];
    if (slot == tried || !kept_template_fits(tier.lines[slot], cv, at, end)) continue;
    bring_to_front(tier, i);
    tier.lines[broke].successor = slot;
    return true;
  }
  return false;
}

// What a learning from a line came to: a template; none, which the policy
// counts; or none because the text ran short of the line's end.
enum class learning : unsigned char { learned, not_learned, ran_short };

// Learns a line template from the line at `at`, line `line_number`, for the
// policy to count; the template that broke there notes the new one as the
// template that follows it.
inline learning learn_from_line(template_tier& tier, std::uint64_t line_number,
                                const unsigned char* at, const unsigned char* end) {
  bool counted = false;
  const unsigned char broke = tier.order[0];
  const bool learned = learn_line(tier, at, end, counted);
  if (counted) count_learning(tier.line_policy, line_number);
  if (!learned) return counted ? learning::not_learned : learning::ran_short;
  if (tier.order[0] != broke) tier.lines[broke].successor = tier.order[0];
  return learning::learned;
}

// Converts lines from `at`, which starts one, by the line templates, while
// the text holds a line's characters and the room its values; where no kept
// template fits a line, learns one from it if the policy allows. Returns
// where it stopped: at the start of a line that the walk is to take, or
// inside a line that broke the template, with the line state set as the
// character reader would have it there.
VORDAX32_NOINLINE const unsigned char* convert_lines(conversion& cv, template_tier& tier,
                                                     const unsigned char* at,
                                                     const unsigned char* end) {
  unsigned char* const pairs = tier.pairs.data() + pairs_headroom;
  switch_note note{.at = nullptr, .left = no_successor, .untried = false};
  for (;;) {
    // After a line without an address, the next is told apart first: in a
    // listing of them, most are.
    if (!tier.skipping_lines && tier.lines[tier.order[0]].vectors != 0) {
      bool ran_short = false;
      at = take_fitting_lines(cv, tier, at, end, ran_short, note);
      if (ran_short) return at;
      if (note.untried) {
        note.untried = false;
        continue;
      }
    }
    switch (kind_of_line(at, end)) {
      case line_kind::ends_at_once:
        at = read_line_end(cv, at, end);
        continue;
      case line_kind::skipped:
        // Read as the character reader would: the rest of it changes nothing.
        tier.skipping_lines = true;
        cv.state.line.line_open = true;
        cv.state.line.after_carriage_return = false;
        cv.state.line.phase = line_phase::skipping;
        at = end_of_skipped_line(at, end);
        if (at == end || *at == end_of_data) return at;
        end_line_without_warnings(cv, *at++);
        continue;
      case line_kind::unknown:
        return at;
      case line_kind::has_address:
        break;
    }
    checked_template& first = tier.lines[tier.order[0]];
    if (tier.skipping_lines) {
      tier.skipping_lines = false;
      if (first.vectors != 0) continue;  // which checks it against the first template
    }
    // The line breaks the first template (and, when the run took a
    // successor here, the template before it), or there is none.
    const unsigned char tried = note.at == at ? note.left : no_successor;
    if (switch_to_a_kept_template(tier, cv, at, end, tried)) continue;
    if (may_learn(tier.line_policy, cv.state.line_number)) {
      const learning outcome = learn_from_line(tier, cv.state.line_number, at, end);
      if (outcome == learning::learned) continue;
      if (outcome == learning::ran_short) return at;
    }
    if (first.vectors == 0) return at;
    // The fields of the line that still hold as the first template has
    // them are settled; the walk goes on after them.
    const template_view view = view_of(first);
    std::uint32_t address = 0;
    static_cast<void>(fits_whole<0>(view, at, pairs, cv.out, address));
    finish_line_values(first.layout, pairs, cv.out);
    return at + settle_broken_line(cv, first.layout, pairs, first_difference(view, at));
  }
}
