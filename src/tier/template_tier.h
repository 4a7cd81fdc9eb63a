// SPDX-License-Identifier: MIT
// The template tier's state and policy: the templates it keeps, and when it
// may learn another. The generic stage (generic/template_lines.h,
// generic/template_segments.h) checks and converts the text by them.
//
// Why a policy: learning a template costs about as much as converting a few
// dozen lines without one, and a listing whose layout keeps changing (a bad
// field now and then, line ends of both kinds, lines split by a bare CR)
// would have the tier learn on every line and lose. So a learned template
// must repay its learning before the tier may learn freely again. The tier
// keeps a balance of lines for each kind of template: a line (or a segment)
// converted by a template adds one, up to a ceiling, and every learning,
// whether it gives a template or not, takes break_even off. A learning that
// leaves the balance below 0 sets that kind to rest, for 1 line the first
// time and twice as many each time after, until the balance reaches its
// ceiling again; while it rests the kind learns nothing, but still converts
// by the templates it keeps. The tier keeps the last few line templates, so
// that a listing that goes back and forth between a few layouts fits one of
// them, and learns only when none fits.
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
//   break_even           lines (or segments) that one learning costs: the
//                        instructions of a learning over those that a line (or a
//                        segment) saves when it fits a template, as callgrind
//                        counts them (CONTRIBUTING.md, "The template tier")
//   line_templates_kept  line templates the tier keeps
//   longest_rest         the longest rest, as a power of two of lines
inline constexpr std::int64_t line_break_even = 12;
inline constexpr std::int64_t segment_break_even = 12;
inline constexpr unsigned line_templates_kept = 4;
inline constexpr unsigned longest_rest = 24;

// The balance of one kind of template (see the top of this file).
struct template_policy {
  std::int64_t balance;         // lines repaid, less the learnings' costs
  std::int64_t ceiling;         // the most that the balance holds
  std::int64_t break_even;      // what a learning takes off
  unsigned rests;               // rests since the balance was last at its ceiling
  std::uint64_t resting_until;  // no learning before this line number
};

constexpr template_policy starting_policy(std::int64_t break_even, unsigned templates) {
  const std::int64_t ceiling = break_even * templates;
  return template_policy{.balance = ceiling,
                         .ceiling = ceiling,
                         .break_even = break_even,
                         .rests = 0,
                         .resting_until = 0};
}

// Whether the kind may learn at line `line_number`.
VORDAX32_FORCE_INLINE bool may_learn(const template_policy& p, std::uint64_t line_number) {
  return line_number >= p.resting_until;
}

// `count` lines (or segments) were converted by a template of the kind.
VORDAX32_FORCE_INLINE void count_repaid(template_policy& p, std::uint64_t count) {
  p.balance = std::min(p.ceiling, p.balance + static_cast<std::int64_t>(count));
  if (p.balance == p.ceiling) p.rests = 0;
}

// The kind learned (or tried to) at line `line_number`.
inline void count_learning(template_policy& p, std::uint64_t line_number) {
  p.balance -= p.break_even;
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
  unsigned vectors;         // 0: no template
  unsigned tail_start;      // vectors * the path's vector width
  unsigned reach;           // the characters that a check reads: the longer of the two
  std::uint64_t fitted;     // lines (or segments) converted by it
  unsigned char successor;  // in template_tier::lines; no_successor when none
};

inline constexpr unsigned char no_successor = 0xFF;

struct template_tier {
  // The line templates kept, and the order in which they are tried: the one
  // that fitted last first, then the others from the most recently fitted.
  std::array<checked_template, line_templates_kept> lines;
  std::array<unsigned char, line_templates_kept> order;
  template_policy line_policy;
  bool skipping_lines;  // the last line that the tier read had no address
  checked_template segment;
  template_policy segment_policy;
  // pairs[pairs_headroom + i]: the digit pair of character i of the text
  // being checked (as classified_block::pairs, the character before the text
  // counting 0); the headroom before them is never written.
  std::array<unsigned char, pairs_headroom + max_template_length + block_size> pairs;
};

// A tier for a conversion's start: no template, every kind free to learn.
inline void start_template_tier(template_tier& tier) {
  for (unsigned i = 0; i < line_templates_kept; ++i) {
    tier.lines[i] = checked_template{};
    tier.lines[i].successor = no_successor;
    tier.order[i] = static_cast<unsigned char>(i);
  }
  tier.skipping_lines = false;
  tier.segment = checked_template{};
  tier.line_policy = starting_policy(line_break_even, line_templates_kept);
  tier.segment_policy = starting_policy(segment_break_even, 1);
  tier.pairs.fill(0);
}

// Whether the line state stands at a line's start, with nothing of it read.
VORDAX32_FORCE_INLINE bool at_line_start(const line_progress& line) {
  return line.phase == line_phase::line_start && !line.line_open;
}

}  // namespace vordax32

#endif  // VORDAX32_TIER_TEMPLATE_TIER_H_
