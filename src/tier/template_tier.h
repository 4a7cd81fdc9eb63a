// SPDX-License-Identifier: MIT
// The template tier's state and policies: the templates it keeps, when it may
// learn another, and when it is offered lines at all. The generic stage
// (generic/template_lines.h, generic/template_segments.h) checks and converts
// the text by them.
//
// Why policies. Learning a template costs about as much as converting a
// dozen lines without one, and a listing whose layout keeps changing (a bad
// field now and then, line ends of both kinds, lines split by a bare CR)
// would have the tier learn on every line and lose. And a line that no kept
// template fits costs the checks that found so, and the walk that then takes
// it a line at a time: a listing whose lines never repeat would pay that on
// every line. So each thing that costs is paid for by the lines that the
// templates convert. A policy keeps a balance of lines: a line (or a
// segment) converted by a template adds one, up to a ceiling, and every
// learning (whether it gives a template or not), or every line declined,
// takes the cost off. A cost that leaves the balance below 0 sets the policy
// to rest, for 1 line the first time and twice as many each time after,
// until the balance reaches its ceiling again. While learning rests, the
// tier learns nothing but still converts by the templates it keeps; while
// the tries rest, the tier is offered no line at all, and the walk takes
// runs of whole blocks as if there were no tier.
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
inline constexpr std::int64_t line_break_even = 12;
inline constexpr std::int64_t segment_break_even = 12;
inline constexpr std::int64_t decline_break_even = 2;
inline constexpr std::int64_t segment_decline_break_even = 1;
inline constexpr unsigned line_templates_kept = 4;
inline constexpr unsigned longest_rest = 24;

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

// `count` lines (or segments) were converted by a template.
VORDAX32_FORCE_INLINE void repay(tier_policy& p, std::uint64_t count) {
  p.balance = std::min(p.ceiling, p.balance + static_cast<std::int64_t>(count));
  if (p.balance == p.ceiling) p.rests = 0;
}

// What a template's lines repay of the learnings, as its count of lines
// fitted goes from `before` to `after`: its first ones, up to the policy's
// ceiling. A template that has repaid that much has paid for itself and for
// a few learnings besides; the lines it fits after that do not make the
// learning of other templates pay, so that a listing of one layout with
// damaged lines between does not keep learning from the damage.
constexpr std::uint64_t repaid_by(const tier_policy& p, std::uint64_t before, std::uint64_t after) {
  const auto ceiling = static_cast<std::uint64_t>(p.ceiling);
  return std::min(after, ceiling) - std::min(before, ceiling);
}

// The tier did what costs (learned, or tried to; declined a line) at line
// `line_number`.
inline void charge(tier_policy& p, std::uint64_t line_number) {
  p.balance -= p.cost;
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
  std::uint64_t fitted;      // lines (or segments) converted by it
  std::uint64_t learned_at;  // the line number it was learned at
  unsigned char successor;   // in template_tier::lines; no_successor when none
};

inline constexpr unsigned char no_successor = 0xFF;

struct template_tier {
  // The line templates kept, and the order in which they are tried: the one
  // that fitted last first, then the others from the most recently fitted.
  std::array<checked_template, line_templates_kept> lines;
  std::array<unsigned char, line_templates_kept> order;
  tier_policy line_learning;
  tier_policy line_tries;  // lines the tier is offered and declines
  bool skipping_lines;     // the last line that the tier read had no address
  // The line, by its number, that the tier found too long for a line
  // template: the segments are offered the text inside it.
  std::uint64_t long_line;
  checked_template segment;
  bool segment_missed;  // the segment template fitted nothing where it was last tried
  tier_policy segment_learning;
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

// A tier for a conversion's start: no template, free to learn and to try.
inline void start_template_tier(template_tier& tier) {
  for (unsigned i = 0; i < line_templates_kept; ++i) {
    tier.lines[i] = checked_template{};
    tier.lines[i].successor = no_successor;
    tier.order[i] = static_cast<unsigned char>(i);
  }
  tier.skipping_lines = false;
  tier.long_line = 0;
  tier.segment = checked_template{};
  tier.segment_missed = false;
  tier.line_learning = starting_policy(line_break_even, line_templates_kept);
  tier.line_tries = starting_policy(decline_break_even, line_templates_kept);
  tier.segment_learning = starting_policy(segment_break_even, line_templates_kept);
  tier.segment_tries = starting_policy(segment_decline_break_even, 64);
  if constexpr (!template_tier_works) {
    tier.line_tries.resting_until = ~std::uint64_t{0};
    tier.segment_tries.resting_until = ~std::uint64_t{0};
  }
  tier.pairs.fill(0);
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
