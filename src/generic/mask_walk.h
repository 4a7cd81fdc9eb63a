// SPDX-License-Identifier: MIT
// The mask walk: any block, whatever it holds and wherever the line stands.
// Part of the generic stage: compiled once for each path, inside its namespace
// (see generic/path_contract.h).
//
// A position `at` moves through the block one line part a step: the leading
// blanks, the address field, the run of value fields up to the next line end
// or NUL. The value fields of a run are taken all at once: their ends are the
// bits of one mask, and each end's byte is pairs[end]. A field that reaches
// the block's last character stays open in the line state (see
// block/edge_fields.h). The line state after a block is always the one
// the character reader would have reached.

#ifndef VORDAX32_PATH
#error "the generic stage is compiled inside a path: include a path's begin header first"
#endif

// At the start of a line, from `at` up to `limit`: blanks, then the line end,
// a NUL or the address field. Returns where the walk goes on.
VORDAX32_FORCE_INLINE unsigned read_line_start(conversion& cv, const unsigned char* text,
                                               const classified_block& block, const field_masks& m,
                                               unsigned at, unsigned limit) {
  const std::uint64_t ahead = bits_from(at) & bits_below(limit);
  const std::uint64_t events = (m.field_starts | m.line_ends | m.nuls) & ahead;
  const unsigned next = events != 0 ? lowest(events) : limit;
  if ((~m.continuing & ahead & bits_below(next)) != 0) open_line(cv.state.line);  // blanks
  if (next == limit) return limit;
  const std::uint64_t here = std::uint64_t{1} << next;
  if ((m.line_ends & here) != 0) {
    end_line(cv);
    return next + 1;
  }
  if ((m.nuls & here) != 0) {
    skip_line(cv.state.line);
    return next + 1;
  }
  const std::uint64_t ends = m.field_ends & bits_from(next);
  if (ends == 0) {  // the address reaches the block's end
    start_field_at_end(cv, text, block, m, next, line_phase::in_address);
    return 64;
  }
  const unsigned end = lowest(ends);
  if ((m.non_digits & bits_between(next, end)) != 0) {
    skip_line(cv.state.line);
    return end + 1;
  }
  enter_values(cv.state, address_from_pairs(block, next, end));
  return end + 1;
}

// After the address, from `at`: value fields and blanks up to the next line
// end or NUL, or to the block's end. Returns where the walk goes on. (A block
// whose walk ends before its end ends it with a line end, which stops this.)
VORDAX32_FORCE_INLINE unsigned read_values(conversion& cv, const unsigned char* text,
                                           const classified_block& block, const field_masks& m,
                                           unsigned at) {
  const std::uint64_t ahead = bits_from(at);
  const std::uint64_t stops = (m.line_ends | m.nuls) & ahead;
  const unsigned stop = stops != 0 ? lowest(stops) : 64;
  std::uint64_t span = ahead & bits_below(stop);
  unsigned tail = 64;  // where a field that reaches the block's end starts
  if (stop == 64 && (m.field_chars & last_bit) != 0) {
    tail = highest(m.field_starts & span);
    span &= bits_below(tail);
  }

  std::uint64_t ends = m.field_ends & span;
  if (ends != 0) {
    const unsigned last_end = highest(ends);
    const std::uint64_t valid = (m.non_digits & span) == 0 ? ends : ends & valid_field_ends(m);
    const std::uint64_t bad = ends & ~valid;
    unsigned char* const out = store_field_bytes(block, valid, cv.out);
    place_bytes(cv, static_cast<std::size_t>(out - cv.out));
    cv.out = out;
    count_bad_fields(cv.state.line, bit_count(bad),
                     (bad >> last_end & 1) != 0 && last_end + 1 < stop);
  }

  if (tail < 64) {
    start_field_at_end(cv, text, block, m, tail, line_phase::in_value);
    return 64;
  }
  if (stop == 64) return 64;
  end_fields(cv);  // between fields here, so this settles only a bad field's blanks
  if ((m.nuls >> stop & 1) != 0) {
    skip_line(cv.state.line);
  } else {
    end_line(cv);
  }
  return stop + 1;
}

// In a line that has no address (or whose fields a NUL ended), from `at` up
// to `limit`: nothing changes up to its line end. Returns where the walk
// goes on.
VORDAX32_FORCE_INLINE unsigned pass_skipped_line(conversion& cv, const field_masks& m, unsigned at,
                                                 unsigned limit) {
  const std::uint64_t ends = m.line_ends & bits_from(at) & bits_below(limit);
  if (ends == 0) return limit;
  end_line(cv);
  return lowest(ends) + 1;
}

// A field that goes on from the previous block: the block's first
// characters up to its first separator are the field's. Returns where the
// walk goes on: on that separator, or 64 when the field fills the block.
VORDAX32_FORCE_INLINE unsigned finish_open_field(conversion& cv, const unsigned char* text,
                                                 const classified_block& block,
                                                 const field_masks& m) {
  const unsigned at = m.field_chars == ~std::uint64_t{0} ? 64 : lowest(~m.field_chars);
  if (at > 0) extend_field(cv, text, block, m, 0, at);
  if (at == 64) return 64;
  // It ends on the separator at `at`, which the walk then reads.
  end_field_on(cv, (block.masks.blanks >> at & 1) != 0);
  return at;
}

// Converts the characters `at` to `limit` - 1 of the 64 at `text`, which
// `block` classifies and `m` masks, whatever they hold and wherever the line
// stands; `at` is 0, or a line's start. A limit below 64 ends just after a
// line end, and after the carriage returns and the line feed that go on with
// it. Places at most 32 bytes.
VORDAX32_FORCE_INLINE void walk_block_part(conversion& cv, const unsigned char* text,
                                           const classified_block& block, const field_masks& m,
                                           unsigned at, unsigned limit) {
  const line_progress& line = cv.state.line;
  if (in_field(line.phase)) {  // a field goes on from the previous block
    at = finish_open_field(cv, text, block, m);
    if (at == 64) return;
  }
  // (Read again: the field just ended may have been a bad one with a blank after it.)
  const bool still_plain = m.non_digits == 0 && m.nuls == 0 && !line.bad_then_blank;
  if (still_plain &&
      (line.phase == line_phase::line_start || line.phase == line_phase::between_values)) {
    take_plain_block(cv, text, block, m, at, limit);
  } else {
    while (at < limit) {
      switch (line.phase) {
        case line_phase::line_start:
          at = read_line_start(cv, text, block, m, at, limit);
          break;
        case line_phase::between_values:
          at = read_values(cv, text, block, m, at);
          break;
        case line_phase::skipping:
          at = pass_skipped_line(cv, m, at, limit);
          break;
        case line_phase::in_address:
        case line_phase::in_value:
          at = limit;  // a field that the block's end left open
          break;
      }
    }
  }
  note_carriage_return(cv.state.line, (block.masks.carriage_returns >> (limit - 1) & 1) != 0);
}

// Converts the 64 characters at `text`, which `block` classifies, whatever
// they hold and wherever the line stands. Places at most 32 bytes.
VORDAX32_NOINLINE void convert_block(conversion& cv, const unsigned char* text,
                                     const classified_block& block) {
  const field_masks m = field_masks_of(block, cv.state.line.after_carriage_return);
  walk_block_part(cv, text, block, m, 0, 64);
}
