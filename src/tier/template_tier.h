// SPDX-License-Identifier: MIT
// The template tier's state and policies: the templates it keeps, when it may
// learn another, and when it is offered lines at all. The generic stage
// (generic/template_lines.h, generic/template_segments.h) checks and converts
// the text by them.
//
// Why policies. Learning a template costs five to seven walks of its line,
// and a listing whose layout keeps changing (a bad
// field now and then, line ends of both kinds, lines split by a bare CR)
// would have the tier learn on every line and lose. And a line that no kept
// template fits costs the checks that found so, and the walk that then takes
// it a line at a time: a listing whose lines never repeat would pay that on
// every line. So what costs is paid for by the lines that the templates
// convert, or rests.
//
// Learning (learning_policy): a learning pays when its template fits enough
// lines to repay it and one more learning besides (2 * break_even beyond the
// one it was learned from). The first few learnings of a conversion are free,
// for the layouts it starts with; after them, every learning sets learning to
// rest, the first time for as many lines as the blocks of 64 characters that
// its line spans (a learning costs five to seven walks of its line), and twice
// as long after each learning that has not paid, until one does. So learnings
// that do not pay are few however long the listing (a few dozen in millions of
// lines), whatever else the templates repay, and whatever the length of the
// lines they learn from.
//
// Tries (tier_policy): a policy keeps a balance, in blocks of 64 characters: a
// line (or a segment) converted by a template adds the blocks it spans, up to a
// ceiling, and every line declined takes the cost off once for each block of it
// (the checks that found no template fit it read about as far as it went; a
// line long enough for the segments, once), as does every place in a long line
// where no segment fitted; a learning that is not free costs as much as
// learning_declines declines of its line. A cost that leaves the balance below 0 sets the
// policy to rest, for 1 line the first time and twice as many each time after,
// until the balance reaches its ceiling again. While learning rests, the tier
// learns nothing but still converts by the templates it keeps; while the tries
// rest, the tier is offered no line at all, and the walk takes runs of whole
// blocks as if there were no tier.
//
// The state lives as long as the conversion, beside the conversion_state:
// what the tier learned in one batch of output serves the next.
#ifndef VORDAX32_TIER_TEMPLATE_TIER_H_
#define VORDAX32_TIER_TEMPLATE_TIER_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "compiler.h"
#include "lines/line_state.h"
#include "tier/line_template.h"

namespace vordax32 {

// The tier's thresholds, side by side.
//   *_break_even         lines (or segments) that one learning, or one
//                        declined line, costs: its instructions over those
//                        that a line (or a segment) saves when it fits a
//                        template, as callgrind counts them (CONTRIBUTING.md,
//                        "The template tier")
//   line_templates_kept  line templates the tier keeps
//   longest_rest         the longest rest, as a power of two of lines
inline constexpr std::uint64_t line_break_even = 12;
inline constexpr std::uint64_t segment_break_even = 12;
inline constexpr std::int64_t decline_break_even = 4;
inline constexpr std::int64_t segment_decline_break_even = 4;
inline constexpr unsigned line_templates_kept = 4;
inline constexpr unsigned free_learnings = 2;        // of line templates, at a conversion's start
inline constexpr unsigned free_learning_blocks = 2;  // the longest line, in blocks, learned free
inline constexpr unsigned learning_declines = 2;     // what a learning costs the tries, in declines
inline constexpr unsigned longest_rest = 24;

// When the tier may learn (see the top of this file).
struct learning_policy {
  std::uint64_t break_even;     // lines (or segments) that one learning costs
  unsigned free;                // learnings left that rest nothing
  unsigned unpaid;              // learnings since the last one that paid
  std::uint64_t resting_until;  // no learning before this line number
};

constexpr learning_policy starting_learning(std::uint64_t break_even, unsigned free) {
  return learning_policy{.break_even = break_even, .free = free, .unpaid = 0, .resting_until = 0};
}

// Whether the policy lets the tier learn at line `line_number`.
VORDAX32_FORCE_INLINE bool is_awake(const learning_policy& p, std::uint64_t line_number) {
  return line_number >= p.resting_until;
}

// The tier learned (or tried to) at line `line_number`, from a line that
// spans `blocks` blocks of 64 characters: a learning costs as many blocks as
// its line, so the rest after it lasts as many times as long. Only lines of
// up to free_learning_blocks learn free: the learning of a long line that
// never repeats would go unrested.
inline bool count_learning(learning_policy& p, std::uint64_t line_number, unsigned blocks = 1) {
  if (p.free > 0 && blocks <= free_learning_blocks) {
    --p.free;
    return true;
  }
  p.resting_until =
      line_number + (std::uint64_t{std::max(blocks, 1u)} << std::min(p.unpaid, longest_rest));
  p.unpaid = std::min(p.unpaid + 1, longest_rest);
  return false;
}

// A template's count of lines (or segments) fitted went from `before` to
// `after` (the first being the one it was learned from): when that passes
// what pays its learning, learning is free again.
VORDAX32_FORCE_INLINE void count_fitted(learning_policy& p, std::uint64_t before,
                                        std::uint64_t after) {
  const std::uint64_t pays = 2 * p.break_even + 1;
  if (before < pays && after >= pays) p.unpaid = 0;
}

// The balance of one policy (see the top of this file).
struct tier_policy {
  std::int64_t balance;         // lines repaid, less the costs
  std::int64_t ceiling;         // the most that the balance holds
  std::int64_t cost;            // what each learning, or decline, takes off
  unsigned rests;               // rests since the balance was last at its ceiling
  std::uint64_t resting_until;  // nothing before this line number
};

// A policy whose balance holds `costs` costs of `cost` lines each, and
// starts full.
constexpr tier_policy starting_policy(std::int64_t cost, unsigned costs) {
  const std::int64_t ceiling = cost * costs;
  return tier_policy{
      .balance = ceiling, .ceiling = ceiling, .cost = cost, .rests = 0, .resting_until = 0};
}

// Whether the policy lets the tier act at line `line_number`.
VORDAX32_FORCE_INLINE bool is_awake(const tier_policy& p, std::uint64_t line_number) {
  return line_number >= p.resting_until;
}

// `count` blocks of lines (or segments) were converted by a template.
VORDAX32_FORCE_INLINE void repay(tier_policy& p, std::uint64_t count) {
  p.balance = std::min(p.ceiling, p.balance + static_cast<std::int64_t>(count));
  if (p.balance == p.ceiling) p.rests = 0;
}

// The tier did what costs, `times` over, at line `line_number`: declined a
// line (once for each block of it that the checks may have read), or found
// no segment.
inline void charge(tier_policy& p, std::uint64_t line_number, std::uint64_t times = 1) {
  p.balance -= p.cost * static_cast<std::int64_t>(times);
  if (p.balance >= 0) return;
  p.resting_until = line_number + (std::uint64_t{1} << std::min(p.rests, longest_rest));
  ++p.rests;
  p.balance = 0;  // each rest starts from nothing owed
}

// A template as one path checks it: the vectors of the path that reach its
// last digit, and the characters after them (its line end, mostly), which are
// checked one at a time; how many lines (or segments) it has converted since
// it was learned; and which kept template fitted last after it broke.
struct checked_template {
  line_template layout;
  unsigned vectors;          // 0: no template
  unsigned tail_start;       // vectors * the path's vector width
  unsigned reach;            // the characters that a check reads: the longer of the two
  unsigned blocks;           // the blocks of 64 characters that a line of it spans
  std::uint64_t fitted;      // lines (or segments) converted by it
  std::uint64_t learned_at;  // the line number it was learned at
  unsigned char successor;   // in template_tier::lines; no_successor when none
};

inline constexpr unsigned char no_successor = 0xFF;
inline constexpr unsigned no_damage = ~0u;

struct template_tier {
  // The line templates kept, and the order in which they are tried: the one
  // that fitted last first, then the others from the most recently fitted.
  std::array<checked_template, line_templates_kept> lines;
  std::array<unsigned char, line_templates_kept> order;
  learning_policy line_learning;
  tier_policy line_tries;  // lines the tier is offered and declines
  bool skipping_lines;     // the last line that the tier read had no address
  // Where the last line that the first kept template would have fitted but
  // for a bad field met it: no_damage when none has.
  unsigned last_damage;
  // The line, by its number, that the tier found too long for a line
  // template: the segments are offered the text inside it.
  std::uint64_t long_line;
  std::uint64_t too_long_line;  // a line read and found too long for a line template; 0 for none
  checked_template segment;
  bool segment_missed;                // the segment template fitted nothing where it was last tried
  std::uint64_t segments_line;        // the line where they were last tried
  std::uint64_t segment_missed_line;  // where they missed right after fitting: the line
                                      // (0 for none),
  std::uint64_t segment_missed_bytes;  // and the bytes converted before it
  learning_policy segment_learning;
  tier_policy segment_tries;  // places inside long lines where no segment fitted
  // pairs[pairs_headroom + i]: the digit pair of character i of the text
  // being checked (as classified_block::pairs, the character before the text
  // counting 0); the headroom before them is never written.
  std::array<unsigned char, pairs_headroom + max_template_length + block_size> pairs;
};

// Whether the tool is built with the template tier working: a build with it
// switched off (VORDAX32_TEMPLATE_TIER=OFF) converts by the walk alone, for
// the benchmark to measure the walk against.
#ifndef VORDAX32_TEMPLATE_TIER
#define VORDAX32_TEMPLATE_TIER 1
#endif
inline constexpr bool template_tier_works = VORDAX32_TEMPLATE_TIER != 0;

// No template in `c`. (Its layout's arrays are written by the learning that
// makes one, and are left as they are: clearing them costs a conversion as
// much as a few hundred lines.)
inline void clear_template(checked_template& c) {
  c.layout.length = 0;
  c.vectors = 0;
  c.tail_start = 0;
  c.reach = 0;
  c.blocks = 0;
  c.fitted = 0;
  c.learned_at = 0;
  c.successor = no_successor;
}

// A tier for a conversion's start: no template, free to learn and to try.
inline void start_template_tier(template_tier& tier) {
  for (unsigned i = 0; i < line_templates_kept; ++i) {
    clear_template(tier.lines[i]);
    tier.order[i] = static_cast<unsigned char>(i);
  }
  tier.skipping_lines = false;
  tier.last_damage = no_damage;
  tier.long_line = 0;
  tier.too_long_line = 0;
  clear_template(tier.segment);
  tier.segment_missed = false;
  tier.segments_line = 0;
  tier.segment_missed_line = 0;
  tier.segment_missed_bytes = 0;
  tier.line_learning = starting_learning(line_break_even, free_learnings);
  tier.line_tries = starting_policy(decline_break_even, line_templates_kept);
  tier.segment_learning = starting_learning(segment_break_even, 1);
  tier.segment_tries = starting_policy(segment_decline_break_even, 64);
  if constexpr (!template_tier_works) {
    tier.line_tries.resting_until = ~std::uint64_t{0};
    tier.segment_tries.resting_until = ~std::uint64_t{0};
  }
  // The headroom before the pairs reads as the blanks before a line.
  std::fill_n(tier.pairs.begin(), pairs_headroom, 0);
}

// Whether the tier is offered the line that starts at line `line_number`:
// it has a line template or may learn one, and its tries do not rest.
VORDAX32_FORCE_INLINE bool offered_lines(const template_tier& tier, std::uint64_t line_number) {
  return is_awake(tier.line_tries, line_number) &&
         (tier.lines[tier.order[0]].vectors != 0 || is_awake(tier.line_learning, line_number));
}

// The first line number at which the tier, not offered lines now, may be:
// the walk takes whole blocks up to it.
VORDAX32_FORCE_INLINE std::uint64_t line_of_next_offer(const template_tier& tier) {
  const std::uint64_t tries = tier.line_tries.resting_until;
  return tier.lines[tier.order[0]].vectors != 0 ? tries
                                                : std::max(tries, tier.line_learning.resting_until);
}

// Whether the segments may take the text inside a line at line
// `line_number`: there is a segment template, or one may be learned, and
// their tries do not rest.
VORDAX32_FORCE_INLINE bool segments_awake(const template_tier& tier, std::uint64_t line_number) {
  return is_awake(tier.segment_tries, line_number) &&
         (tier.segment.vectors != 0 || is_awake(tier.segment_learning, line_number));
}

// Whether the segments are offered the text inside a line that the tier
// found too long for a line template, or declined: the walk then offers
// them after every block of it.
VORDAX32_FORCE_INLINE bool segments_in_long_line(const template_tier& tier,
                                                 std::uint64_t line_number) {
  return line_number == tier.long_line && segments_awake(tier, line_number);
}

// Whether the segments are offered the text inside a line after a run of
// blocks: in a line that the tier found long, or wherever the tier is not
// offered lines (and so cannot tell a long line), runs then being long.
VORDAX32_FORCE_INLINE bool offered_segments(const template_tier& tier, std::uint64_t line_number) {
  return segments_in_long_line(tier, line_number) ||
         (segments_awake(tier, line_number) && !offered_lines(tier, line_number));
}

}  // namespace vordax32

#endif  // VORDAX32_TIER_TEMPLATE_TIER_H_
