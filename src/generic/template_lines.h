// SPDX-License-Identifier: MIT
// The template tier's lines: offered a line at its start, the tier converts
// it and the lines after it while they fit the kept line templates
// (generic/template_checks.h), each from its digit pairs at its template's
// positions; learns a template where none fits and the policy allows
// (tier/template_tier.h); and declines the first line that it cannot take,
// which the walk then reads from its start. Empty lines and lines without an
// address break nothing.
//
// Told as steps: take_lines runs the lines that fit the first kept template
// (run_of_lines, whose inner loop, fit_lines, converts a line with one check
// and one branch), and at a line that breaks it takes the next step
// (step_at_line): the rest of a line end, a line without an address, another
// kept template, a new one, or the decline. Where a line breaks the first
// template, the template that fitted the line after it the last time it
// broke (its successor) is tried first, by a few characters and then whole,
// without leaving the run: listings that go back and forth between a few
// layouts mostly do so in the same order.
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
  std::uint64_t bytes;          // placed in the run
  std::uint64_t fitted;         // lines that fitted a template in the run
  std::uint64_t fitted_blocks;  // the blocks of 64 characters they span
};

VORDAX32_FORCE_INLINE run_state start_run(const conversion& cv, const unsigned char* at) {
  return run_state{.at = at,
                   .out = cv.out,
                   .expected = cv.state.expected_address,
                   .address_seen = cv.state.address_seen,
                   .after_carriage_return = cv.state.line.after_carriage_return,
                   .line_number = cv.state.line_number,
                   .bytes = 0,
                   .fitted = 0,
                   .fitted_blocks = 0};
}

// The run ends at a line's start: the state is what the run made it, and
// its lines repay the tries.
VORDAX32_FORCE_INLINE void end_run(conversion& cv, template_tier& tier, const run_state& r) {
  repay(tier.line_tries, r.fitted_blocks);
  take_whole_lines(cv.state, r.bytes, r.expected, r.address_seen, r.line_number,
                   r.after_carriage_return);
  cv.out = r.out;
}

// The template that a run fits, in locals.
struct run_template {
  checked_template* c;
  template_view t;
  std::size_t values;
  std::uint64_t bad_fields;
  bool ends_with_carriage_return;
  bool line_end_starts_with_cr;  // its line end is a carriage return, or begins with one
  unsigned blocks;               // the blocks of 64 characters that a line spans
  std::size_t reach;             // what a check of a line reads
  std::size_t need;              // the room that a line's values need
  std::uint64_t fitted_before;   // the run's fitted lines when it was taken
};

VORDAX32_FORCE_INLINE run_template take_template(checked_template& c, const run_state& r) {
  return run_template{.c = &c,
                      .t = view_of(c),
                      .values = c.layout.value_count,
                      .bad_fields = c.layout.bad_fields,
                      .ends_with_carriage_return = c.layout.ends_with_carriage_return,
                      .line_end_starts_with_cr = c.layout.characters[c.layout.fields_end] == '\r',
                      .blocks = c.blocks,
                      .reach = c.reach,
                      .need = room_needed(c),
                      .fitted_before = r.fitted};
}

// The lines that `rt` fitted since it was taken count as its own, and may
// pay for its learning.
VORDAX32_FORCE_INLINE void leave_template(template_tier& tier, const run_template& rt,
                                          const run_state& r) {
  const std::uint64_t before = rt.c->fitted;
  rt.c->fitted = before + (r.fitted - rt.fitted_before);
  count_fitted(tier.line_learning, before, rt.c->fitted);
}

VORDAX32_FORCE_INLINE std::uintptr_t address_of(const unsigned char* p) {
  return reinterpret_cast<std::uintptr_t>(p);
}

// Converts the lines from r.at on that fit `rt` whole, one check and one
// branch each, while the text before `end` holds what a check reads and the
// room before `out_end` a line's values. With `watching`, a line's first
// characters are compared first: while the layout keeps changing, a line
// that is not the template's is mostly told by them. Returns whether the
// text or the room ran short (rather than a line that differs). The counts
// that every line moves are kept in locals, and worked out once after the
// loop.
template <unsigned most_vectors, bool watching>
VORDAX32_FORCE_INLINE bool fit_lines(conversion& cv, run_state& r, const run_template& rt,
                                     unsigned char* pairs, const unsigned char* end,
                                     const unsigned char* out_end) {
  const template_view t = rt.t;
  const std::size_t values = rt.values;
  const bool warns = rt.bad_fields != 0;
  const unsigned char* at = r.at;
  unsigned char* out = r.out;
  // The last places where a line may start and its values go, as addresses:
  // 0 where the text or the room holds no line.
  const std::uintptr_t last_line =
      static_cast<std::size_t>(end - at) >= rt.reach ? address_of(end - rt.reach) : 0;
  const std::uintptr_t last_out =
      static_cast<std::size_t>(out_end - out) >= rt.need ? address_of(out_end - rt.need) : 0;
  std::uint32_t expected = r.expected;
  const bool address_seen = r.address_seen;
  std::uint64_t n = 0;
  bool ran_short = true;
  for (; address_of(at) <= last_line && address_of(out) <= last_out; ++n) {
    if constexpr (watching) {
      if (!first_characters_fit(t, at)) {
        ran_short = false;
        break;
      }
    }
    std::uint32_t address = 0;
    if (!fits_whole<most_vectors>(t, at, pairs, out, address)) [[unlikely]] {
      ran_short = false;
      break;
    }
    finish_line_values(*t.layout, pairs, out);
    // (A line before this one in the run has an address.)
    const bool mismatch = address != expected && (n != 0 || address_seen);
    if (mismatch || warns) [[unlikely]] {
      report_line_warnings(cv.warnings, mismatch, rt.bad_fields, r.line_number + n);
    }
    expected = address + static_cast<std::uint32_t>(values);
    at += t.length;
    out += values;
  }
  r.at = at;
  r.out = out;
  r.expected = expected;
  r.address_seen = address_seen || n != 0;
  r.line_number += n;
  r.fitted += n;
  r.fitted_blocks += n * rt.blocks;
  r.bytes += n * values;
  if (n != 0) r.after_carriage_return = rt.ends_with_carriage_return;
  return ran_short;
}

// One line that fits `rt` up to `used` characters (its line end cut short),
// taken as fit_lines takes one.
VORDAX32_FORCE_INLINE void take_short_line(conversion& cv, run_state& r, const run_template& rt,
                                           const unsigned char* pairs, std::uint32_t address,
                                           unsigned used) {
  finish_line_values(*rt.t.layout, pairs, r.out);
  const bool mismatch = r.address_seen && address != r.expected;
  if (mismatch || rt.bad_fields != 0) {
    report_line_warnings(cv.warnings, mismatch, rt.bad_fields, r.line_number);
  }
  r.expected = address + static_cast<std::uint32_t>(rt.values);
  r.address_seen = true;
  r.out += rt.values;
  r.bytes += rt.values;
  ++r.line_number;
  ++r.fitted;
  r.fitted_blocks += rt.blocks;
  r.at += used;
  r.after_carriage_return = true;
}

// How a run of lines ended: the text or the room ran short; a line differs
// from every kept template that its first characters let be tried; or the
// run took a template too wide for its checks, which a run of its own
// takes.
enum class run_stop : unsigned char { ran_short, line_differs, switched_wider };

struct run_end {
  const unsigned char* at;  // a line's start
  run_stop stop;
  unsigned tried;  // the kept templates (a bit a slot) that the line at `at` broke
};

// The line at r.at does not fit the first template whole. It may still be
// the template's run going on: the rest of a line end, an empty line, or the
// template's line with a line end cut short at a carriage return. Returns
// whether it was one of those, and read it.
VORDAX32_FORCE_INLINE bool read_on_in_run(conversion& cv, run_state& r, const run_template& rt,
                                          unsigned char* pairs) {
  const unsigned char first = *r.at;
  if (first == '\n' || first == '\r') {
    if (!r.after_carriage_return) ++r.line_number;
    r.after_carriage_return = first == '\r';
    ++r.at;
    return true;
  }
  unsigned used = 0;
  if (!rt.line_end_starts_with_cr || !ends_early(rt.t, r.at, used)) return false;
  // (fits_whole has stored the line's pairs and values.)
  std::uint32_t address = 0;
  static_cast<void>(fits_whole<0>(rt.t, r.at, pairs, r.out, address));
  take_short_line(cv, r, rt, pairs, address, used);
  return true;
}

// Whether the kept template `c`, at line `line_number`, has fitted a line
// beside the one it was learned from, or was learned too recently to tell:
// one that has not was learned from a damaged line, mostly, and is not worth
// a check. (Layouts that alternate, one a line among a few, come back within
// a few dozen lines.)
VORDAX32_FORCE_INLINE bool has_fitted_others(const checked_template& c, std::uint64_t line_number) {
  constexpr std::uint64_t lines_to_tell = 64;
  return c.fitted > 1 || line_number < c.learned_at + lines_to_tell;
}

// Whether the kept template `c` may fit the line at `at`: the text before
// `end` holds what its check reads, and the line's first separator and line
// end are the template's.
VORDAX32_FORCE_INLINE bool may_fit_line(const checked_template& c, const unsigned char* at,
                                        const unsigned char* end) {
  return c.vectors != 0 && static_cast<std::size_t>(end - at) >= c.reach &&
         first_characters_fit(view_of(c), at);
}

// The kept template to try next on the line at `at`, which the first one and
// those in `tried` (a bit a slot) do not take whole: the first template's
// successor, when it may fit the line, else the first of the others that has
// fitted a line and may fit it, from the most recently fitted. Its place in
// tier.order, or 0 for none.
VORDAX32_FORCE_INLINE unsigned next_kept_template(const template_tier& tier,
                                                  unsigned char successor, const unsigned char* at,
                                                  const unsigned char* end, unsigned tried,
                                                  std::uint64_t line_number) {
  const bool successor_fits = successor != no_successor && (tried >> successor & 1) == 0 &&
                              may_fit_line(tier.lines[successor], at, end);
  for (unsigned i = 1; i < line_templates_kept; ++i) {
    const unsigned char slot = tier.order[i];
    if (successor_fits) {
      if (slot == successor) return i;
      continue;
    }
    const checked_template& c = tier.lines[slot];
    if ((tried >> slot & 1) == 0 && has_fitted_others(c, line_number) && may_fit_line(c, at, end)) {
      return i;
    }
  }
  return 0;
}

// Converts the lines from `at` on that fit the first kept template whole,
// and those that go on its run (read_on_in_run); where a line breaks the
// template, goes on with another kept template (next_kept_template), until
// a line breaks every one that may fit it. `tried`: the templates that the
// line at `at` broke already. Templates of at most `most_vectors` vectors are
// checked without a loop (see for_each_vector); a wider one ends the run.
template <unsigned most_vectors>
VORDAX32_FORCE_INLINE run_end run_of_lines(conversion& cv, template_tier& tier,
                                           const unsigned char* at, const unsigned char* end,
                                           unsigned tried) {
  unsigned char* const pairs = tier.pairs.data() + pairs_headroom;
  unsigned char* const out_end = cv.out_end;
  run_state r = start_run(cv, at);
  run_template rt = take_template(tier.lines[tier.order[0]], r);
  // After the run switched templates, until a template's run is long again.
  bool watching = tried != 0;
  constexpr std::size_t long_run = 16;
  const unsigned char* broken_at = at;       // where `tried` holds
  unsigned char broke_first = no_successor;  // the first template that broke there
  run_end outcome{.at = at, .stop = run_stop::ran_short, .tried = 0};
  for (;;) {
    const std::uint64_t fitted = r.fitted;
    const bool ran_short = watching
                               ? fit_lines<most_vectors, true>(cv, r, rt, pairs, end, out_end)
                               : fit_lines<most_vectors, false>(cv, r, rt, pairs, end, out_end);
    if (r.fitted != fitted && broke_first != no_successor) {
      tier.lines[broke_first].successor = tier.order[0];  // it followed there
      broke_first = no_successor;
    }
    if (ran_short) break;
    watching = watching && r.fitted - fitted < long_run;
    if (read_on_in_run(cv, r, rt, pairs)) {
      watching = true;
      continue;
    }
    if (r.at != broken_at) {
      broken_at = r.at;
      tried = 0;
      broke_first = tier.order[0];
    }
    tried |= 1u << tier.order[0];
    const unsigned next =
        next_kept_template(tier, rt.c->successor, r.at, end, tried, r.line_number);
    if (next == 0) {
      outcome.stop = run_stop::line_differs;
      break;
    }
    watching = true;
    bring_to_front(tier, next);
    leave_template(tier, rt, r);
    rt = take_template(tier.lines[tier.order[0]], r);
    if (most_vectors != 0 && rt.c->vectors > most_vectors) {
      outcome.stop = run_stop::switched_wider;
      break;
    }
  }
  leave_template(tier, rt, r);
  if (r.at != at) end_run(cv, tier, r);
  outcome.at = r.at;
  outcome.tried = r.at == broken_at ? tried : 0;
  return outcome;
}

// run_of_lines for the most vectors of a kept template, so that the run
// need not end when it goes on with another.
VORDAX32_FORCE_INLINE run_end take_run_of_lines(conversion& cv, template_tier& tier,
                                                const unsigned char* at, const unsigned char* end,
                                                unsigned tried) {
  unsigned vectors = 0;
  for (const checked_template& c : tier.lines) vectors = std::max(vectors, c.vectors);
  if (vectors <= 2) return run_of_lines<2>(cv, tier, at, end, tried);
  if (vectors <= 4) return run_of_lines<4>(cv, tier, at, end, tried);
  if (vectors <= 8) return run_of_lines<8>(cv, tier, at, end, tried);
  // Lines of up to 128 characters are checked without a loop on every path:
  // the portable path's words need 16 for them.
  if constexpr (vector_width < 16) {
    if (vectors <= 16) return run_of_lines<16>(cv, tier, at, end, tried);
  }
  return run_of_lines<0>(cv, tier, at, end, tried);
}

// What the start of the line at `at` shows, before `end`: blanks and a line
// end (or the rest of one), a first field that is no valid address, or one
// that is; or the text runs short of saying.
enum class line_shape : unsigned char { ends_at_once, no_address, has_address, unknown };

// The same a character at a time, for a line that its first vectors do not
// tell.
inline line_shape shape_of_line_slowly(const unsigned char* at, const unsigned char* end) {
  while (at < end && character_classes[*at] == class_blank) ++at;
  if (at == end) return line_shape::unknown;
  const unsigned char first = character_classes[*at];
  if ((first & (class_line_feed | class_carriage_return)) != 0) return line_shape::ends_at_once;
  if ((first & (class_nul | class_end_of_data)) != 0) return line_shape::unknown;
  bool valid = true;
  for (; at < end; ++at) {
    const unsigned char ch_class = character_classes[*at];
    if (ch_class == class_digit) continue;
    if ((ch_class & (class_blank | class_line_feed | class_carriage_return | class_nul)) != 0) {
      return valid ? line_shape::has_address : line_shape::no_address;
    }
    if (ch_class == class_end_of_data) return line_shape::unknown;
    valid = false;
  }
  return line_shape::unknown;
}

inline line_shape shape_of_line(const unsigned char* at, const unsigned char* end) {
  // Most lines tell it within their first vector: the first character that
  // is no blank, and the separator after the field it starts. (On a path of
  // words of eight, classes cost more than the few characters that tell.)
  constexpr unsigned looked_at = static_cast<unsigned>(vector_width);
  if constexpr (looked_at < 16) return shape_of_line_slowly(at, end);
  if (end - at < static_cast<std::ptrdiff_t>(looked_at)) return shape_of_line_slowly(at, end);
  const byte_vector chars = load<byte_vector>(at);
  const std::uint64_t blanks = bit_mask(in_class<class_blank>(chars));
  const std::uint64_t digits = bit_mask(in_class<class_digit>(chars));
  const std::uint64_t line_ends =
      bit_mask(bit_or(in_class<class_line_feed>(chars), in_class<class_carriage_return>(chars)));
  const byte_vector end_lanes = in_class<class_end_of_data>(chars);
  const std::uint64_t stops = bit_mask(bit_or(in_class<class_nul>(chars), end_lanes));  // and 0x1A
  const std::uint64_t ends_of_data = bit_mask(end_lanes);
  const std::uint64_t seen = bits_below(looked_at);
  const std::uint64_t not_blank = ~blanks & seen;
  if (not_blank == 0) return shape_of_line_slowly(at, end);
  const unsigned first = lowest(not_blank);
  if ((line_ends >> first & 1) != 0) return line_shape::ends_at_once;
  if ((stops >> first & 1) != 0) return line_shape::unknown;
  const std::uint64_t after = (blanks | line_ends | stops) & seen & bits_from(first);
  if (after == 0) return shape_of_line_slowly(at, end);
  const unsigned separator = lowest(after);
  if ((ends_of_data >> separator & 1) != 0) return line_shape::unknown;
  const std::uint64_t field = bits_between(first, separator - 1);
  return (digits & field) == field ? line_shape::has_address : line_shape::no_address;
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

// Reads the line end at `at` through the character reader, with the line's
// blanks before it (shape_of_line says they are there), or the rest of the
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

// Where the line at `at` ends, within its first `within` characters before
// `end`: at its first line feed or carriage return; or it does not end
// within them, or the text runs short of telling.
struct line_end_seen {
  enum seen : unsigned char { within, not_within, ran_short };
  seen how;
  std::size_t length;  // the characters before the line end, or those seen of the line
};

inline line_end_seen line_end_within(const unsigned char* at, const unsigned char* end,
                                     std::size_t within) {
  const unsigned char* const start = at;
  const bool whole = static_cast<std::size_t>(end - at) >= within;
  const unsigned char* const stop = whole ? at + within : end;
  // Four vectors a step while no line end is among them: long lines are
  // read to the limit.
  constexpr std::ptrdiff_t step = 4 * static_cast<std::ptrdiff_t>(vector_width);
  for (; stop - at >= step; at += step) {
    byte_vector ends = splat<byte_vector>(0);
    for (std::ptrdiff_t v = 0; v < step; v += static_cast<std::ptrdiff_t>(vector_width)) {
      const byte_vector chars = load<byte_vector>(at + v);
      ends = bit_or(
          ends, bit_or(in_class<class_line_feed>(chars), in_class<class_carriage_return>(chars)));
    }
    if (!none(ends)) break;
  }
  for (; stop - at >= static_cast<std::ptrdiff_t>(vector_width); at += vector_width) {
    const byte_vector chars = load<byte_vector>(at);
    const std::uint64_t line_ends =
        bit_mask(bit_or(in_class<class_line_feed>(chars), in_class<class_carriage_return>(chars)));
    if (line_ends != 0) {
      return line_end_seen{.how = line_end_seen::within,
                           .length = static_cast<std::size_t>(at - start) + lowest(line_ends)};
    }
  }
  for (; at < stop; ++at) {
    if (is_line_end_character(*at)) {
      return line_end_seen{.how = line_end_seen::within,
                           .length = static_cast<std::size_t>(at - start)};
    }
  }
  return line_end_seen{.how = whole ? line_end_seen::not_within : line_end_seen::ran_short,
                       .length = static_cast<std::size_t>(stop - start)};
}

// Passes over the line at `at`, whose first field is no address, as the
// character reader would: the rest of it changes nothing. Returns where the
// next line starts, or where the text or the listing ends.
inline const unsigned char* pass_line_without_address(conversion& cv, const unsigned char* at,
                                                      const unsigned char* end) {
  skip_line(cv.state.line);
  at = end_of_skipped_line(at, end);
  if (at == end || *at == end_of_data) return at;
  end_line_owing_nothing(cv.state, *at == '\r');
  return at + 1;
}

// The place in tier.order of the kept template that a new one replaces: the
// one that has fitted the fewest lines (none is kept yet, or it was learned
// from a damaged line, mostly), of those the one fitted longest ago. So
// templates that fit many lines are not lost to learnings from damaged
// ones, which would have them learned again.
VORDAX32_FORCE_INLINE unsigned place_to_learn_into(const template_tier& tier) {
  unsigned place = line_templates_kept - 1;
  for (unsigned i = line_templates_kept - 1; i-- > 0;) {
    if (tier.lines[tier.order[i]].fitted < tier.lines[tier.order[place]].fitted) place = i;
  }
  return place;
}

// Learns a line template from the line at `at` into a kept template (see
// place_to_learn_into), which is then tried first. Classifies only the
// blocks that the line needs.
enum class learning : unsigned char {
  learned,      // a template, now the first
  not_learned,  // none, which the policy counts
  ran_short,    // none: the text ran short of the line's end before template_blocks blocks
};

inline learning learn_line(template_tier& tier, std::uint64_t line_number, const unsigned char* at,
                           const unsigned char* end) {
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
  if (!line_ends && count < template_blocks) return learning::ran_short;
  const unsigned place = place_to_learn_into(tier);
  checked_template& c = tier.lines[tier.order[place]];
  if (!learn_template(c.layout, blocks.data(), count, at)) return learning::not_learned;
  cut_into_vectors(c);
  c.fitted = 0;
  c.learned_at = line_number;
  c.successor = no_successor;
  bring_to_front(tier, place);
  return learning::learned;
}

// Learns a line template from the line at `at`, for the policies to count
// (a learning that is not free costs the tries too);
// the template that broke there notes the new one as its successor.
inline learning learn_from_line(template_tier& tier, std::uint64_t line_number,
                                const unsigned char* at, const unsigned char* end,
                                std::size_t length) {
  const unsigned char broke = tier.order[0];
  const learning outcome = learn_line(tier, line_number, at, end);
  if (outcome == learning::ran_short) return outcome;
  const auto blocks = static_cast<unsigned>(length / block_size + 1);
  if (!count_learning(tier.line_learning, line_number, blocks)) {
    charge(tier.line_tries, line_number, std::uint64_t{learning_declines} * blocks);
  }
  if (outcome == learning::learned && tier.lines[broke].vectors != 0) {
    tier.lines[broke].successor = tier.order[0];
  }
  return outcome;
}

// What the tier did with the line at a line's start that the first kept
// template does not take, and where it goes on.
struct line_step {
  enum outcome : unsigned char {
    went_on,    // read it, or found it a template: the tier goes on at `next`
    ran_short,  // the text ran short of telling: the tier stops at `next`
    declined,   // no template takes it: the walk is to read it from `next`
  };
  outcome did;
  const unsigned char* next;
};

// Where the tier stopped, at a line's start: whether it took any text
// before it stopped, and whether it declined the line there.
struct tier_stop {
  const unsigned char* at;
  bool took;
  bool declined;
};

// A line that breaks the first template only this far in has its fields up
// to there taken as the template has them: they are the template's, and
// the check that found the difference has read them already.
inline constexpr unsigned deep_difference = 4 * block_size;

// The line at `at` fits the first kept template `c` up to a character
// deep in it (deep_difference or later), where it differs; the template
// holds no bad field. Takes the line's address and the values that end,
// with the separator after them, before that character, as the template
// places them; the walk goes on from there. Returns where, or `at` when the
// line differs sooner, the template has bad fields, or the text or the
// room do not hold what a check reads and writes.
inline const unsigned char* take_fields_before_difference(conversion& cv, template_tier& tier,
                                                          const unsigned char* at,
                                                          const unsigned char* end) {
  const checked_template& c = tier.lines[tier.order[0]];
  if (c.vectors == 0 || c.layout.bad_fields != 0 ||
      end - at < static_cast<std::ptrdiff_t>(c.reach) ||
      cv.out_end - cv.out < static_cast<std::ptrdiff_t>(room_needed(c))) {
    return at;
  }
  const template_view view = view_of(c);
  const unsigned difference = first_difference(view, at);
  if (difference < deep_difference || difference <= c.layout.address_end + 1) return at;
  unsigned char* const pairs = tier.pairs.data() + pairs_headroom;
  std::uint32_t unused_address = 0;
  static_cast<void>(fits_whole<0>(view, at, pairs, cv.out, unused_address));
  const std::uint16_t* const ends = c.layout.value_ends.data();
  std::size_t values = 0;  // those that end, with their separator, before the difference
  while (values < c.layout.value_count && ends[values] + 1u < difference) ++values;
  finish_first_values(c.layout, pairs, cv.out, values);
  enter_values(cv.state, template_address(c.layout.address_end, pairs));
  cv.out += values;
  place_bytes(cv, values);
  return at + (values == 0 ? c.layout.address_end + 2 : ends[values - 1] + 2u);
}

// Whether the line at `at` breaks the first kept template at a bad field,
// where the template holds a value: a damaged line of the template's
// layout. A template learned from it would fit no other line, unless the
// damage repeats: a line damaged where the last one was is not (and so is
// learned from).
inline bool damaged_line(template_tier& tier, const unsigned char* at, const unsigned char* end) {
  const checked_template& c = tier.lines[tier.order[0]];
  if (c.vectors == 0 || end - at < static_cast<std::ptrdiff_t>(c.reach)) return false;
  const unsigned d = first_difference(view_of(c), at);
  const unsigned char ch_class = character_classes[at[d]];
  const bool damaged =
      d < c.layout.length && c.layout.digits[d] != 0 &&
      (ch_class & (class_digit | class_blank | class_line_feed | class_carriage_return)) == 0;
  if (!damaged) return false;
  const bool repeats = tier.last_damage == d;
  tier.last_damage = d;
  return !repeats;
}

// A line this long that no line template takes is offered to the segments.
inline constexpr std::size_t segment_worthy_line = std::size_t{4} * max_segment_length;

// The line at `at`, whose first field is an address, breaks every kept
// template that may fit it (the run of lines tried them): a new one, or the
// decline. A declined line is read by the walk from its start, or from
// where the first template stops fitting it when that is deep in it.
inline line_step step_at_line_with_address(conversion& cv, template_tier& tier,
                                           const unsigned char* at, const unsigned char* end) {
  // A line right after one that was read and found too long for a line
  // template is taken to be one too, unread: a listing of such lines reads
  // every other one only. (A shorter one is declined, and walked.)
  const bool after_too_long =
      tier.too_long_line != 0 && tier.too_long_line + 1 == cv.state.line_number;
  const line_end_seen line_end = after_too_long ? line_end_seen{.how = line_end_seen::not_within,
                                                                .length = max_template_length}
                                                : line_end_within(at, end, max_template_length);
  tier.too_long_line =
      !after_too_long && line_end.how == line_end_seen::not_within ? cv.state.line_number : 0;
  // A line that the segments may take in part: too long for a line template
  // (which costs no decline), as long as a few segments, or longer than the
  // text that is left.
  if (line_end.how == line_end_seen::not_within || line_end.length > segment_worthy_line) {
    tier.long_line = cv.state.line_number;
  }
  if (line_end.how == line_end_seen::ran_short) {
    return line_step{.did = line_step::ran_short, .next = at};
  }
  if (line_end.how == line_end_seen::not_within) {
    return line_step{.did = line_step::declined, .next = at};
  }
  if (is_awake(tier.line_learning, cv.state.line_number) && !damaged_line(tier, at, end)) {
    const learning outcome = learn_from_line(tier, cv.state.line_number, at, end, line_end.length);
    if (outcome == learning::learned) return line_step{.did = line_step::went_on, .next = at};
    if (outcome == learning::ran_short) return line_step{.did = line_step::ran_short, .next = at};
  }
  // The checks that found no template read about as far as the line went,
  // unless it is one for the segments, which go on in it.
  const bool for_segments = line_end.length > segment_worthy_line;
  charge(tier.line_tries, cv.state.line_number,
         for_segments ? 1 : line_end.length / block_size + 1);
  const bool deep = line_end.length >= deep_difference;
  return line_step{.did = line_step::declined,
                   .next = deep ? take_fields_before_difference(cv, tier, at, end) : at};
}

// The step at the line at `at`, which no kept template takes whole.
inline line_step step_at_line(conversion& cv, template_tier& tier, const unsigned char* at,
                              const unsigned char* end) {
  switch (shape_of_line(at, end)) {
    case line_shape::ends_at_once:
      return line_step{.did = line_step::went_on, .next = read_line_end(cv, at, end)};
    case line_shape::no_address: {
      tier.skipping_lines = true;
      const unsigned char* const next = pass_line_without_address(cv, at, end);
      const bool short_of_text = next == end || *next == end_of_data;
      return line_step{.did = short_of_text ? line_step::ran_short : line_step::went_on,
                       .next = next};
    }
    case line_shape::unknown:
      return line_step{.did = line_step::ran_short, .next = at};
    case line_shape::has_address:
      break;
  }
  if (tier.skipping_lines) {
    tier.skipping_lines = false;
    // The line goes to the first template, if there is one.
    if (tier.lines[tier.order[0]].vectors != 0)
      return line_step{.did = line_step::went_on, .next = at};
  }
  return step_at_line_with_address(cv, tier, at, end);
}

// Converts lines from `at`, which starts one, by the line templates, while
// the text holds a line's characters and the room its values, and learns
// templates where the policy allows.
VORDAX32_NOINLINE tier_stop take_lines(conversion& cv, template_tier& tier, const unsigned char* at,
                                       const unsigned char* end) {
  const unsigned char* const start = at;
  unsigned tried = 0;  // the kept templates that the line at `at` broke
  for (;;) {
    // After a line without an address, the next is told apart first: in a
    // listing of them, most are.
    if (!tier.skipping_lines && tier.lines[tier.order[0]].vectors != 0) {
      const run_end run = take_run_of_lines(cv, tier, at, end, tried);
      at = run.at;
      tried = run.tried;
      if (run.stop == run_stop::ran_short) {
        return tier_stop{.at = at, .took = at != start, .declined = false};
      }
      if (run.stop == run_stop::switched_wider) continue;
    }
    const line_step step = step_at_line(cv, tier, at, end);
    if (step.did != line_step::went_on) {
      return tier_stop{
          .at = step.next, .took = step.next != start, .declined = step.did == line_step::declined};
    }
    if (step.next != at) tried = 0;
    at = step.next;
  }
}
