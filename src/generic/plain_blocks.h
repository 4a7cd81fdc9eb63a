// SPDX-License-Identifier: MIT
// Plain blocks, in one go: blocks of nothing but digits, blanks and line
// ends, which are nearly all the blocks of nearly every listing.
// Part of the generic stage: compiled once for each path, inside its namespace
// (see generic/path_contract.h).

#ifndef VORDAX32_PATH
#error "the generic stage is compiled inside a path: include a path's begin header first"
#endif

// Where the fields of a plain block stand, from `at` up to `limit`, found at
// once with additions whose carries run along the bits (see take_plain_block).
struct plain_fields {
  std::uint64_t live;  // the characters from `at` up to `limit`
  std::uint64_t line_ends;
  std::uint64_t address_starts;  // but an address that reaches the block's end
  std::uint64_t address_ends;
  std::uint64_t value_ends;
  bool has_tail;      // a field reaches the block's end, and is left for the next
  bool address_tail;  // that field is an address
  unsigned tail;      // where that field starts
};

VORDAX32_FORCE_INLINE plain_fields fields_of_plain_block(const field_masks& m, unsigned at,
                                                         unsigned limit, bool at_line_start) {
  plain_fields f{};
  f.live = bits_from(at) & bits_below(limit);
  const std::uint64_t gaps = ~m.field_chars & f.live;
  const std::uint64_t fields = m.field_chars & f.live;
  f.line_ends = m.line_ends & f.live;
  const std::uint64_t line_start = at_line_start ? bits_between(at, at) : 0;
  f.address_starts = (gaps + (f.line_ends | line_start)) & ~gaps & fields;
  f.address_ends = ((fields + f.address_starts) & ~fields) >> 1;
  f.value_ends = m.field_ends & f.live & ~f.address_ends;
  f.has_tail = (fields & last_bit) != 0;
  f.tail = highest((m.field_starts & fields) | 1);
  const std::uint64_t tail_bit = f.has_tail ? std::uint64_t{1} << f.tail : 0;
  f.address_tail = (f.address_starts & tail_bit) != 0;
  f.address_starts &= ~tail_bit;
  return f;
}

// What the addresses of a plain block leave for the line after them: whether
// the last one broke the count (its warning waits for its line end), and the
// values after it; and the count after the block.
struct plain_addresses {
  bool last_mismatch;
  std::size_t values_after_last;
  std::uint32_t expected;
  bool address_seen;
};

// Checks each address of the block against the count of the values before
// it, in the order of their lines, and warns of a mismatch on a line that
// ends in the block at once.
VORDAX32_FORCE_INLINE plain_addresses check_plain_addresses(const conversion& cv,
                                                            const classified_block& block,
                                                            const plain_fields& f) {
  const conversion_state& state = cv.state;
  std::uint32_t expected = state.expected_address;
  bool address_seen = state.address_seen;
  bool last_mismatch = false;  // of the last address found
  std::uint64_t values_left = f.value_ends;
  std::uint64_t ends_of_addresses = f.address_ends;
  for (std::uint64_t starts = f.address_starts; starts != 0; starts &= starts - 1) {
    const unsigned first = lowest(starts);
    const unsigned end = lowest(ends_of_addresses);
    ends_of_addresses &= ends_of_addresses - 1;
    const std::uint64_t before = bits_below(first);
    expected += static_cast<std::uint32_t>(bit_count(values_left & before));
    values_left &= ~before;
    const std::uint32_t address = address_from_pairs(block, first, end);
    last_mismatch = address_seen && address != expected;
    // A line that ends in this block is given its warning now; the last
    // line's waits for its line end.
    if (last_mismatch && (f.line_ends & ~before) != 0) {
      report_line_warnings(cv.warnings, true, 0,
                           state.line_number + bit_count(f.line_ends & before));
      last_mismatch = false;
    }
    expected = address;
    address_seen = true;
  }
  const std::size_t values_after_last = bit_count(values_left);
  return plain_addresses{.last_mismatch = last_mismatch,
                         .values_after_last = values_after_last,
                         .expected = expected + static_cast<std::uint32_t>(values_after_last),
                         .address_seen = address_seen};
}

// The rest of a block from `at` up to `limit` (see convert_block), when the
// block holds only digits, blanks and line ends and a line part (not a field)
// starts at `at`. Then every line's first field is its address and every
// other field a valid value, and all of them are found at once with
// additions, whose carries run along the bits:
//   - adding the line ends (and `at`, at a line start) to the mask of the
//     gaps between fields carries each through its gap to the first character
//     after it: the start of that line's address;
//   - adding the address starts to the mask of field characters carries each
//     through its field to the character after its end.
// The value fields are then all the other field ends; their bytes are stored
// in one go. What is left a line at a time is the check of its address
// against the count: the values before it, from the line before, are counted
// at once. The only warnings such a block can hold are address mismatches
// (and those the line in progress owes), so they are given as they are found,
// which is in the order of their lines.
VORDAX32_FORCE_INLINE void take_plain_block(conversion& cv, const unsigned char* text,
                                            const classified_block& block, const field_masks& m,
                                            unsigned at, unsigned limit) {
  conversion_state& state = cv.state;
  const line_progress& line = state.line;
  const plain_fields f = fields_of_plain_block(m, at, limit, line.phase == line_phase::line_start);

  unsigned char* const values = cv.out;
  cv.out = store_field_bytes(block, f.value_ends, values);
  const auto value_count = static_cast<std::size_t>(cv.out - values);

  // The first line end closes the line in progress: its warnings come first.
  if (f.line_ends != 0 && (line.mismatch || line.bad_fields != 0)) {
    report_line_warnings(cv.warnings, line.mismatch, line.bad_fields, state.line_number);
  }
  const plain_addresses addresses = check_plain_addresses(cv, block, f);
  take_counted_bytes(state, value_count, addresses.expected, addresses.address_seen);

  // The line in progress after the block: the one after its last line end,
  // whose address may be here.
  const std::uint64_t last_line =
      f.line_ends != 0 ? bits_from(highest(f.line_ends) + 1) : ~std::uint64_t{0};
  const std::uint64_t own_address = f.address_starts & last_line;
  if (f.line_ends != 0) end_lines(state, bit_count(f.line_ends));
  if (own_address != 0) {
    // own_address is the last address.
    resume_values(state.line, addresses.last_mismatch, addresses.values_after_last);
  } else if (f.line_ends == 0) {
    add_line_bytes(state.line, value_count);
  }

  if (f.address_tail) {
    start_field_at_end(cv, text, block, m, f.tail, line_phase::in_address);
    return;
  }
  // A value that reaches the block's end: its last two digits are pairs[63],
  // however long it is. Chosen without a branch, as the shape decides it.
  leave_value_field_open(state.line, f.has_tail, block.pairs[63]);
  // Blanks after the last line end open the next line; the rest of a line
  // end does not.
  const bool blanks_open_a_line = (~m.continuing & f.live & last_line) != 0;
  if (line.phase == line_phase::line_start && blanks_open_a_line) open_line(state.line);
}

// Converts the 64 characters at `text`, which `block` classifies, when they
// are a plain block and the line state is one that take_plain_block goes
// on from: a line start, between fields, or a valid field that goes on from
// the previous block, which is finished first. Returns whether it did.
// Places at most 32 bytes.
VORDAX32_FORCE_INLINE bool take_if_plain(conversion& cv, const unsigned char* text,
                                         const classified_block& block) {
  const line_progress& line = cv.state.line;
  const field_masks m = field_masks_of(block, line.after_carriage_return);
  if ((m.non_digits | m.nuls) != 0 || line.bad_then_blank || line.field_bad ||
      line.phase == line_phase::skipping) {
    return false;
  }
  unsigned at = 0;
  if (line.phase == line_phase::in_value) {
    // The value ends at one of this block's field ends like any other, whose
    // byte is then pairs[end]; but for two cases, in which its byte is placed
    // here: it ended with the previous block, or it ends at character 0,
    // whose pair lacks the digit before.
    const bool ended_before = (m.field_chars & 1) == 0;
    const bool ends_at_first = (m.field_ends & 1) != 0;
    const auto byte = static_cast<unsigned char>(
        ended_before ? line.field_value : (line.field_value & 0x0F) << 4 | block.pairs[0]);
    hand_over_value_field(cv, byte, ended_before || ends_at_first ? 1 : 0);
    at = ends_at_first ? 1 : 0;
  } else if (line.phase == line_phase::in_address) {
    if (m.field_chars == ~std::uint64_t{0}) return false;  // it goes on past this block
    // The address ends before the first separator, `at`.
    at = lowest(~m.field_chars);
    if (at > 0) extend_field(cv, text, block, m, 0, at);
    end_address_field(cv.state);
  }
  take_plain_block(cv, text, block, m, at, 64);
  note_carriage_return(cv.state.line, (block.masks.carriage_returns & last_bit) != 0);
  return true;
}

// Whether the line state stands between or in a line's values.
VORDAX32_FORCE_INLINE bool in_values(const line_progress& line) {
  return line.phase == line_phase::between_values || line.phase == line_phase::in_value;
}

// Converts the blocks from the first on while take_if_plain takes them; with
// `stop_in_values`, up to one that leaves a line between or in its values.
// Returns how many it did. On nearly every listing that is nearly all of
// them. It works on a copy of the state that nothing else can reach, so that
// the compiler need not load it again after every byte it stores.
template <bool stop_in_values>
VORDAX32_NOINLINE std::size_t take_plain_blocks(conversion& cv, const unsigned char* text,
                                                const classified_block* blocks, std::size_t count) {
  conversion_state state = cv.state;
  conversion here{.state = state, .warnings = cv.warnings, .out = cv.out, .out_end = cv.out_end};
  std::size_t done = 0;
  while (done < count && take_if_plain(here, text + done * block_size, blocks[done])) {
    ++done;
    if (stop_in_values && in_values(state.line)) break;
  }
  cv.state = state;
  cv.out = here.out;
  return done;
}
