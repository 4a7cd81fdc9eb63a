// SPDX-License-Identifier: MIT
#include "line_conversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if VORDAX32_SIMD_X86
#include <immintrin.h>
#endif

// The block walk is compiled into each path's own loop (see convert_lines),
// so that a path built for newer instructions runs all of it with them.
#define VORDAX32_WALK inline __attribute__((always_inline))

namespace vordax32 {

namespace {

// "00" to "99", for writing numbers two digits a step.
constexpr auto digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Warnings collected before they are written: a listing may carry a warning
// on every line, and one write of many costs far less than one each. They are
// passed on before every read of the listing and at the end of every batch,
// so they show as soon as they would have one by one.
struct warning_buffer {
  std::FILE* stream;
  std::size_t used;
  char text[4096];
};

void pass_on(warning_buffer& warnings) {
  // As for every console message, a failure to write it has nowhere to go.
  if (warnings.used != 0)
    static_cast<void>(std::fwrite(warnings.text, 1, warnings.used, warnings.stream));
  warnings.used = 0;
}

// 10 to the power of 0 to 19.
constexpr auto powers_of_ten = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// The number of decimal digits of `number`: from its bit width, times
// log10(2) as 1233 / 4096, one short at most, which the table settles.
constexpr std::size_t decimal_digits(std::uint64_t number) {
  const std::uint64_t at_least_one = number | 1;
  const auto guess = static_cast<std::size_t>(std::bit_width(at_least_one)) * 1233 >> 12;
  return guess + (at_least_one >= powers_of_ten[guess] ? 1 : 0);
}
constexpr bool counts_digits_at_every_power_of_ten() {
  for (std::size_t k = 1; k < powers_of_ten.size(); ++k) {
    if (decimal_digits(powers_of_ten[k] - 1) != k || decimal_digits(powers_of_ten[k]) != k + 1) {
      return false;
    }
  }
  return decimal_digits(0) == 1 && decimal_digits(~std::uint64_t{0}) == 20;
}
static_assert(counts_digits_at_every_power_of_ten());

// Adds `text` and the line number in decimal, as "%s%u" would, without
// printf's format parsing: straight into the buffer, the digits two at a
// time from the last.
template <std::size_t length>
void warn(warning_buffer& warnings, const char (&text)[length], std::uint64_t line_number) {
  constexpr std::size_t text_length = length - 1;
  const std::size_t size = text_length + decimal_digits(line_number);
  if (sizeof warnings.text - warnings.used < size) pass_on(warnings);
  char* const message = warnings.text + warnings.used;
  std::memcpy(message, text, text_length);
  char* digits = message + size;
  while (line_number >= 100) {
    digits -= 2;
    std::memcpy(digits, &digit_pairs[2 * (line_number % 100)], 2);
    line_number /= 100;
  }
  if (line_number >= 10) {
    std::memcpy(digits - 2, &digit_pairs[2 * line_number], 2);
  } else {
    digits[-1] = static_cast<char>('0' + line_number);
  }
  warnings.used += size;
}

// One batch of conversion: the state, where warnings go, where the next byte goes.
struct conversion {
  conversion_state& state;
  warning_buffer& warnings;
  unsigned char* out;
};

// ---------------------------------------------------------------------------
// The character path: one character at a time, exact wherever the text stands.
// It reads the ends of buffers, and a field that reaches the end of a block.
// The block path below must leave the state exactly as this path would.

VORDAX32_WALK bool in_field(line_phase phase) {
  return phase == line_phase::in_address || phase == line_phase::in_value;
}

VORDAX32_WALK void place_bytes(conversion& cv, std::size_t count) {
  cv.state.line.line_bytes += count;
  cv.state.expected_address += static_cast<std::uint32_t>(count);
  cv.state.bytes_converted += count;
}

VORDAX32_WALK void take_address(conversion_state& state, std::uint32_t address) {
  if (state.address_seen && address != state.expected_address) state.line.mismatch = true;
  state.expected_address = address;
  state.address_seen = true;
}

// The field being read ends, on a blank, a line end or a NUL.
void end_field(conversion& cv) {
  line_progress& line = cv.state.line;
  if (line.phase == line_phase::in_address) {
    if (line.field_bad) {
      line.phase = line_phase::skipping;  // no address: the line is passed over
      return;
    }
    take_address(cv.state, line.field_value);
  } else if (line.field_bad) {
    ++line.bad_fields;
  } else {
    *cv.out++ = static_cast<unsigned char>(line.field_value);
    place_bytes(cv, 1);
  }
  line.phase = line_phase::between_values;
}

// The line's fields end, on its line end or a NUL. A bad last field with
// blanks after it owes one more warning (for the empty field that the blanks
// seem to start).
void end_fields(conversion& cv) {
  line_progress& line = cv.state.line;
  if (in_field(line.phase)) {
    end_field(cv);
  } else if (line.phase == line_phase::between_values && line.bad_then_blank) {
    ++line.bad_fields;
  }
  line.bad_then_blank = false;
}

// The warnings of line `line_number` at its line end, in order. (Given the
// values, not the line state, so that the state of the block path can stay
// in registers.)
void give_warnings(warning_buffer& warnings, bool mismatch, std::uint64_t bad_fields,
                   std::uint64_t line_number) {
  if (mismatch) warn(warnings, "\nWarning: Address mismatch on line #", line_number);
  for (std::uint64_t i = 0; i < bad_fields; ++i) {
    warn(warnings, "\nWarning: Bad hex data in line #", line_number);
  }
}

inline void end_line(conversion& cv) {
  line_progress& line = cv.state.line;
  if (line.mismatch || line.bad_fields != 0) {
    give_warnings(cv.warnings, line.mismatch, line.bad_fields, cv.state.line_number);
  }
  ++cv.state.line_number;
  line = line_progress{};
}

void read_character(conversion& cv, unsigned char ch) {
  line_progress& line = cv.state.line;
  const unsigned char kind = character_classes[ch];
  if (line.after_carriage_return) {
    line.after_carriage_return = kind == class_carriage_return;
    if ((kind & (class_carriage_return | class_line_feed)) != 0) return;  // the same line end
  }
  if ((kind & (class_carriage_return | class_line_feed)) != 0) {
    end_fields(cv);
    end_line(cv);
    line.after_carriage_return = kind == class_carriage_return;
    return;
  }
  line.line_open = true;
  if (kind == class_nul) {
    if (line.phase != line_phase::skipping) end_fields(cv);
    line.phase = line_phase::skipping;
    return;
  }
  if (kind == class_blank) {
    if (in_field(line.phase)) {
      const bool bad_value = line.phase == line_phase::in_value && line.field_bad;
      end_field(cv);
      line.bad_then_blank = bad_value;
    }
    return;
  }
  switch (line.phase) {  // a digit or another character: part of a field
    case line_phase::skipping:
      return;
    case line_phase::line_start:
      line.phase = line_phase::in_address;
      line.field_value = 0;
      line.field_bad = false;
      break;
    case line_phase::between_values:
      line.phase = line_phase::in_value;
      line.field_value = 0;
      line.field_bad = false;
      line.bad_then_blank = false;
      break;
    case line_phase::in_address:
    case line_phase::in_value:
      break;
  }
  if (kind == class_digit) {
    line.field_value = line.field_value * 16 + digit_values[ch];
  } else {
    line.field_bad = true;
  }
}

// The text has ended. A last line without a line end is a line, unless a
// failed read cut it short: then it gives no warnings.
void end_text(conversion& cv, bool read_failed) {
  if (!cv.state.line.line_open || read_failed) return;
  end_fields(cv);
  end_line(cv);
}

// ---------------------------------------------------------------------------
// The block path: 64 characters at a time, from the masks of a scanned block.
//
// Each mask has bit i for character i. From the classes come:
//   separators   blanks, line feeds, carriage returns and NULs;
//   field chars  everything else: a field is a run of them;
//   others       field chars that are not digits: a field holding one is bad;
//   continuing   a carriage return or line feed right after a carriage return:
//                the rest of a line end that has already been counted;
//   line ends    the other line feeds and carriage returns.
// A block of nothing but digits, blanks and line ends (nearly every block of
// nearly every listing) is a plain block: convert_plain_block finds all its
// addresses and values at once. Any other block is walked: a position `at`
// moves through it one line part a step (the leading blanks, the address
// field, the run of value fields up to the next line end or NUL), and the
// value fields of a run are again taken all at once: their ends are the bits
// of one mask, and each end's byte is pairs[end].
//
// A field that reaches the block's last character may go on in the next
// block, so its end is not known yet: the line state records it as the field
// being read (its value so far, whether it is bad), and the next block, or the
// character path after a refill, goes on with it. The line state after a
// block is always the one the character path would have reached.

struct block_masks {
  std::uint64_t line_ends;
  std::uint64_t continuing;
  std::uint64_t nuls;
  std::uint64_t field_chars;
  std::uint64_t others;
  std::uint64_t field_starts;
  std::uint64_t field_ends;  // never the last character of the block
};

constexpr std::uint64_t last_bit = std::uint64_t{1} << 63;

constexpr std::uint64_t bits_from(unsigned first) {
  return first >= 64 ? 0 : ~std::uint64_t{0} << first;
}
constexpr std::uint64_t bits_below(unsigned end) {
  return end >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1;
}
constexpr std::uint64_t bits_between(unsigned first, unsigned last) {
  return bits_from(first) & bits_below(last + 1);
}
constexpr unsigned lowest(std::uint64_t bits) {
  return static_cast<unsigned>(std::countr_zero(bits));
}
// The number of set bits: std::popcount written out. Where the processor the
// code is built for has no instruction for it (x86-64 before it had POPCNT,
// which the portable and SSE2 paths are built for), std::popcount is a call
// to a library routine; GCC and Clang recognise this form and emit the
// instruction wherever there is one.
constexpr std::size_t field_count(std::uint64_t bits) {
  bits -= bits >> 1 & 0x5555555555555555u;                                  // per 2 bits
  bits = (bits & 0x3333333333333333u) + (bits >> 2 & 0x3333333333333333u);  // per 4
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;                        // per 8
  return static_cast<std::size_t>((bits * 0x0101010101010101u) >> 56);      // their sum
}
static_assert(field_count(0) == 0 && field_count(~std::uint64_t{0}) == 64 &&
              field_count(0x8000000000000001u) == 2 && field_count(0xF0F0u) == 8);
constexpr unsigned highest(std::uint64_t bits) {
  return 63 - static_cast<unsigned>(std::countl_zero(bits));
}

#if VORDAX32_SIMD_X86
// For each 8-bit mask, the shuffle that gathers the bytes at its set bits, in
// order, to the front: of the first eight bytes of a vector (in gather_shuffles
// [0]), or of the second eight (in [1]).
constexpr auto gather_shuffles = [] {
  std::array<std::array<std::array<unsigned char, 8>, 256>, 2> shuffles{};
  for (unsigned half = 0; half < 2; ++half) {
    for (unsigned mask = 0; mask < 256; ++mask) {
      unsigned n = 0;
      for (unsigned bit = 0; bit < 8; ++bit) {
        if ((mask >> bit & 1) != 0)
          shuffles[half][mask][n++] = static_cast<unsigned char>(8 * half + bit);
      }
      while (n < 8) shuffles[half][mask][n++] = 0x80;  // a shuffle index that gives 0
    }
  }
  return shuffles;
}();

// store_fields with one shuffle for every sixteen characters, whatever they
// hold: no branch depends on where the fields fall. The shuffle gathers the
// bytes of each half to the front of that half; the halves are then stored
// one after the other. (A call of its own: the walk that calls it is compiled
// for every processor.)
VORDAX32_AVX2_TARGET unsigned char* store_fields_avx2(const scanned_block& block,
                                                      std::uint64_t ends, unsigned char* out) {
  for (std::size_t group = 0; group < block_size / 16; ++group) {
    const unsigned low = static_cast<unsigned>(ends >> (16 * group)) & 0xFFu;
    const unsigned high = static_cast<unsigned>(ends >> (16 * group + 8)) & 0xFFu;
    const __m128i pairs =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.pairs + 16 * group));
    const __m128 shuffle = _mm_loadh_pi(
        _mm_castsi128_ps(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(gather_shuffles[0][low].data()))),
        reinterpret_cast<const __m64*>(gather_shuffles[1][high].data()));
    const __m128i gathered = _mm_shuffle_epi8(pairs, _mm_castps_si128(shuffle));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), gathered);
    out += std::popcount(low);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out), _mm_castsi128_ps(gathered));
    out += std::popcount(high);
  }
  return out;
}
#endif

// Stores the byte of every field that ends at a bit of `ends`, in order, and
// returns the position after them. Eight fields a step, so that the loop runs
// about as often for every block of a shape: past the last end, lowest()
// gives 64, whose pair is stored beyond the fields and then overwritten or
// never counted; so up to seven bytes past them are written.
template <bool vector_store>
VORDAX32_WALK unsigned char* store_fields(const scanned_block& block, std::uint64_t ends,
                                          unsigned char* out) {
#if VORDAX32_SIMD_X86
  if constexpr (vector_store) return store_fields_avx2(block, ends, out);
#endif
  unsigned char* const end = out + field_count(ends);
  for (; ends != 0; out += 8) {
    for (int i = 0; i < 8; ++i) {
      out[i] = block.pairs[lowest(ends)];
      ends &= ends - 1;
    }
  }
  return end;
}

VORDAX32_WALK block_masks masks_of(const scanned_block& block, bool after_carriage_return) {
  block_masks m{};
  const std::uint64_t line_end_chars = block.line_feeds | block.carriage_returns;
  const std::uint64_t after_cr =
      block.carriage_returns << 1 | static_cast<std::uint64_t>(after_carriage_return);
  m.continuing = line_end_chars & after_cr;
  m.line_ends = line_end_chars & ~m.continuing;
  m.nuls = block.nuls;
  m.field_chars = ~(block.blanks | line_end_chars | block.nuls);
  m.others = m.field_chars & ~block.digits;
  m.field_starts = m.field_chars & ~(m.field_chars << 1);
  m.field_ends = m.field_chars & ~(m.field_chars >> 1) & ~last_bit;
  return m;
}

// The ends of the fields that hold nothing but digits. Adding each field's
// start to the field characters that are digits carries it along its field,
// past its end, unless a character that is no digit stops it; the bits where
// a carry came out, moved back by one, are the ends of the valid fields.
VORDAX32_WALK std::uint64_t valid_field_ends(const block_masks& m) {
  const std::uint64_t carried = ((m.field_chars & ~m.others) + m.field_starts) & ~m.field_chars;
  return carried >> 1 & m.field_ends;
}

// The last eight digits of the field from `first` to `end`: pairs[end],
// pairs[end - 2], pairs[end - 4] and pairs[end - 6] hold them two at a time,
// as far as they are not before `first` (pairs[first] counts the separator
// before the field as 0, so a field of odd length needs no care). The pairs
// before the field, or before the block (their index wraps), are cleared
// together by one mask; no branch depends on the field's length.
VORDAX32_WALK std::uint32_t address_from_pairs(const scanned_block& block, unsigned first,
                                               unsigned end) {
  constexpr unsigned in_block = block_size - 1;
  const std::uint32_t digits = std::uint32_t{block.pairs[end]} |
                               std::uint32_t{block.pairs[(end - 2) & in_block]} << 8 |
                               std::uint32_t{block.pairs[(end - 4) & in_block]} << 16 |
                               std::uint32_t{block.pairs[(end - 6) & in_block]} << 24;
  const unsigned more_pairs = (end - first) / 2;  // pairs inside the field beyond pairs[end]
  const unsigned kept_bits = 8 * (more_pairs < 3 ? more_pairs + 1 : 4);
  return static_cast<std::uint32_t>(digits & ((std::uint64_t{1} << kept_bits) - 1));
}

// Characters first to end - 1 belong to the field being read (which may have
// begun in an earlier block, and starts at `first` or before it, so a
// character before `first` in the block is a separator). A value keeps its
// last two digits, pairs[end - 1] when both are here; an address its last
// eight: those here, after as many as fit of those before.
VORDAX32_WALK void extend_field(conversion& cv, const unsigned char* text,
                                const scanned_block& block, const block_masks& m, unsigned first,
                                unsigned end) {
  line_progress& line = cv.state.line;
  if ((m.others & bits_between(first, end - 1)) != 0) line.field_bad = true;
  if (line.phase == line_phase::in_value) {
    line.field_value =
        end - first >= 2 ? block.pairs[end - 1] : line.field_value * 16 + digit_values[text[first]];
  } else {
    const std::uint32_t digits = address_from_pairs(block, first, end - 1);
    const unsigned count = end - first;
    line.field_value = count >= 8 ? digits : line.field_value << (4 * count) | digits;
  }
}

// A field starts at `first` and reaches the block's end; it goes on in the
// next block.
VORDAX32_WALK void start_field_at_end(conversion& cv, const unsigned char* text,
                                      const scanned_block& block, const block_masks& m,
                                      unsigned first, line_phase phase) {
  line_progress& line = cv.state.line;
  line.phase = phase;
  line.field_value = 0;
  line.field_bad = false;
  line.bad_then_blank = false;
  extend_field(cv, text, block, m, first, 64);
}

// At the start of a line, from `at`: blanks, then the line end, a NUL or the
// address field. Returns where the walk goes on.
VORDAX32_WALK unsigned read_line_start(conversion& cv, const unsigned char* text,
                                       const scanned_block& block, const block_masks& m,
                                       unsigned at) {
  line_progress& line = cv.state.line;
  const std::uint64_t ahead = bits_from(at);
  const std::uint64_t events = (m.field_starts | m.line_ends | m.nuls) & ahead;
  const unsigned next = events != 0 ? lowest(events) : 64;
  if ((~m.continuing & ahead & bits_below(next)) != 0) line.line_open = true;  // blanks
  if (next == 64) return 64;
  const std::uint64_t here = std::uint64_t{1} << next;
  if ((m.line_ends & here) != 0) {
    end_line(cv);
    return next + 1;
  }
  line.line_open = true;
  if ((m.nuls & here) != 0) {
    line.phase = line_phase::skipping;
    return next + 1;
  }
  const std::uint64_t ends = m.field_ends & bits_from(next);
  if (ends == 0) {  // the address reaches the block's end
    start_field_at_end(cv, text, block, m, next, line_phase::in_address);
    return 64;
  }
  const unsigned end = lowest(ends);
  if ((m.others & bits_between(next, end)) != 0) {
    line.phase = line_phase::skipping;
    return end + 1;
  }
  take_address(cv.state, address_from_pairs(block, next, end));
  line.phase = line_phase::between_values;
  return end + 1;
}

// After the address, from `at`: value fields and blanks up to the next line
// end or NUL, or to the block's end. Returns where the walk goes on.
template <bool vector_store>
VORDAX32_WALK unsigned read_values(conversion& cv, const unsigned char* text,
                                   const scanned_block& block, const block_masks& m, unsigned at) {
  line_progress& line = cv.state.line;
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
    const std::uint64_t valid = (m.others & span) == 0 ? ends : ends & valid_field_ends(m);
    const std::uint64_t bad = ends & ~valid;
    unsigned char* const out = store_fields<vector_store>(block, valid, cv.out);
    place_bytes(cv, static_cast<std::size_t>(out - cv.out));
    cv.out = out;
    line.bad_fields += field_count(bad);
    line.bad_then_blank = (bad >> last_end & 1) != 0 && last_end + 1 < stop;
  }

  if (tail < 64) {
    start_field_at_end(cv, text, block, m, tail, line_phase::in_value);
    return 64;
  }
  if (stop == 64) return 64;
  end_fields(cv);  // between fields here, so this settles only a bad field's blanks
  if ((m.nuls >> stop & 1) != 0) {
    line.phase = line_phase::skipping;
  } else {
    end_line(cv);
  }
  return stop + 1;
}

// The rest of a block from `at`, when the block holds only digits, blanks and
// line ends and a line part (not a field) starts at `at`. Then every line's
// first field is its address and every other field a valid value, and all of
// them are found at once with additions, whose carries run along the bits:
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
template <bool vector_store>
VORDAX32_WALK void convert_plain_block(conversion& cv, const unsigned char* text,
                                       const scanned_block& block, const block_masks& m,
                                       unsigned at) {
  conversion_state& state = cv.state;
  line_progress& line = state.line;
  const std::uint64_t live = bits_from(at);
  const std::uint64_t gaps = ~m.field_chars & live;
  const std::uint64_t fields = m.field_chars & live;
  const std::uint64_t line_ends = m.line_ends & live;
  const std::uint64_t line_start = line.phase == line_phase::line_start ? bits_between(at, at) : 0;
  std::uint64_t address_starts = (gaps + (line_ends | line_start)) & ~gaps & fields;
  const std::uint64_t address_ends = ((fields + address_starts) & ~fields) >> 1;
  const std::uint64_t value_ends = m.field_ends & live & ~address_ends;
  // A field that reaches the block's end is left for the next block.
  const bool has_tail = (fields & last_bit) != 0;
  const unsigned tail = highest((m.field_starts & fields) | 1);
  const std::uint64_t tail_bit = has_tail ? std::uint64_t{1} << tail : 0;
  const bool address_tail = (address_starts & tail_bit) != 0;
  address_starts &= ~tail_bit;

  unsigned char* const values = cv.out;
  cv.out = store_fields<vector_store>(block, value_ends, values);
  const auto value_count = static_cast<std::size_t>(cv.out - values);
  state.bytes_converted += value_count;

  // The first line end closes the line in progress: its warnings come first.
  if (line_ends != 0 && (line.mismatch || line.bad_fields != 0)) {
    give_warnings(cv.warnings, line.mismatch, line.bad_fields, state.line_number);
  }

  std::uint32_t expected = state.expected_address;
  bool address_seen = state.address_seen;
  bool last_mismatch = false;  // of the last address found
  std::uint64_t values_left = value_ends;
  std::uint64_t ends_of_addresses = address_ends;
  for (std::uint64_t starts = address_starts; starts != 0; starts &= starts - 1) {
    const unsigned first = lowest(starts);
    const unsigned end = lowest(ends_of_addresses);
    ends_of_addresses &= ends_of_addresses - 1;
    const std::uint64_t before = bits_below(first);
    expected += static_cast<std::uint32_t>(field_count(values_left & before));
    values_left &= ~before;
    const std::uint32_t address = address_from_pairs(block, first, end);
    last_mismatch = address_seen && address != expected;
    // A line that ends in this block is given its warning now; the last
    // line's waits for its line end.
    if (last_mismatch && (line_ends & ~before) != 0) {
      give_warnings(cv.warnings, true, 0, state.line_number + field_count(line_ends & before));
      last_mismatch = false;
    }
    expected = address;
    address_seen = true;
  }
  const std::size_t values_after_last_address = field_count(values_left);
  state.expected_address = expected + static_cast<std::uint32_t>(values_after_last_address);
  state.address_seen = address_seen;

  // The line in progress after the block: the one after its last line end,
  // whose address may be here.
  const std::uint64_t last_line =
      line_ends != 0 ? bits_from(highest(line_ends) + 1) : ~std::uint64_t{0};
  const std::uint64_t own_address = address_starts & last_line;
  if (line_ends != 0) {
    state.line_number += field_count(line_ends);
    line = line_progress{};
  }
  if (own_address != 0) {
    line.phase = line_phase::between_values;
    line.line_open = true;
    line.mismatch = last_mismatch;
    line.line_bytes = values_after_last_address;  // own_address is the last address
  } else if (line_ends == 0) {
    line.line_bytes += value_count;
  }

  if (address_tail) {
    line.line_open = true;
    start_field_at_end(cv, text, block, m, tail, line_phase::in_address);
    return;
  }
  // A value that reaches the block's end: its last two digits are pairs[63],
  // however long it is. Chosen without a branch, as the shape decides it.
  line.phase = has_tail ? line_phase::in_value : line.phase;
  line.field_value = has_tail ? block.pairs[63] : line.field_value;
  line.field_bad = false;
  // Blanks after the last line end open the next line; the rest of a line
  // end does not.
  const bool blanks_open_a_line = (~m.continuing & live & last_line) != 0;
  line.line_open = line.line_open || (line.phase == line_phase::line_start && blanks_open_a_line);
}

// Converts the 64 characters at `text`, which `block` classifies, when they
// are a plain block and the line state is one that convert_plain_block goes
// on from: a line start, between fields, or a valid field that goes on from
// the previous block. Returns whether it did. Places at most 32 bytes.
template <bool vector_store>
VORDAX32_WALK bool convert_if_plain(conversion& cv, const unsigned char* text,
                                    scanned_block& block) {
  line_progress& line = cv.state.line;
  const block_masks m = masks_of(block, line.after_carriage_return);
  if ((m.others | m.nuls) != 0 || line.bad_then_blank || line.field_bad ||
      line.phase == line_phase::skipping) {
    return false;
  }
  unsigned at = 0;
  if (line.phase == line_phase::in_value) {
    // The value ends at one of this block's field ends like any other, where
    // only pairs[0] lacks the digit before; or it ended with the previous
    // block, and its byte is placed here.
    const bool ended_before = (m.field_chars & 1) == 0;
    *cv.out = static_cast<unsigned char>(line.field_value);
    cv.out += ended_before ? 1 : 0;
    place_bytes(cv, ended_before ? 1 : 0);
    block.pairs[0] = static_cast<unsigned char>(block.pairs[0] | (line.field_value & 0x0F) << 4);
    line.phase = line_phase::between_values;
  } else if (line.phase == line_phase::in_address) {
    if (m.field_chars == ~std::uint64_t{0}) return false;  // it goes on past this block
    // The address ends before the first separator, `at`.
    at = lowest(~m.field_chars);
    if (at > 0) extend_field(cv, text, block, m, 0, at);
    take_address(cv.state, line.field_value);
    line.phase = line_phase::between_values;
  }
  line.after_carriage_return = false;
  convert_plain_block<vector_store>(cv, text, block, m, at);
  line.after_carriage_return = (block.carriage_returns & last_bit) != 0;
  return true;
}

VORDAX32_WALK bool holds_only_digits_blanks_and_line_ends(const scanned_block& block) {
  return (block.digits | block.blanks | block.line_feeds | block.carriage_returns) ==
         ~std::uint64_t{0};
}

// Converts the blocks from the first on while convert_if_plain takes them;
// returns how many it did. On nearly every listing that is nearly all of
// them. It works on a copy of the state that nothing else can reach, so that
// the compiler need not load it again after every byte it stores.
template <bool vector_store>
VORDAX32_WALK std::size_t convert_plain_blocks(conversion& cv, const unsigned char* text,
                                               scanned_block* blocks, std::size_t count) {
  conversion_state state = cv.state;
  conversion here{state, cv.warnings, cv.out};
  std::size_t done = 0;
  while (done < count &&
         convert_if_plain<vector_store>(here, text + done * block_size, blocks[done])) {
    ++done;
  }
  cv.state = state;
  cv.out = here.out;
  return done;
}

// Converts the 64 characters at `text`, which `block` classifies, whatever
// they hold and wherever the line stands. Places at most 32 bytes.
template <bool vector_store>
VORDAX32_WALK void convert_block(conversion& cv, const unsigned char* text, scanned_block& block) {
  line_progress& line = cv.state.line;
  const block_masks m = masks_of(block, line.after_carriage_return);
  unsigned at = 0;
  if (in_field(line.phase)) {  // a field goes on from the previous block
    at = m.field_chars == ~std::uint64_t{0} ? 64 : lowest(~m.field_chars);
    if (at > 0) extend_field(cv, text, block, m, 0, at);
    if (at == 64) return;
    // It ends on the separator at `at`, which the walk then reads.
    const bool bad_value = line.phase == line_phase::in_value && line.field_bad;
    end_field(cv);
    line.bad_then_blank = bad_value && (block.blanks >> at & 1) != 0;
  }
  line.after_carriage_return = false;  // the masks tell where line ends continue
  // (Read again: the field just ended may have been a bad one with a blank after it.)
  const bool still_plain = m.others == 0 && m.nuls == 0 && !line.bad_then_blank;
  if (still_plain &&
      (line.phase == line_phase::line_start || line.phase == line_phase::between_values)) {
    convert_plain_block<vector_store>(cv, text, block, m, at);
    line.after_carriage_return = (block.carriage_returns & last_bit) != 0;
    return;
  }
  while (at < 64) {
    switch (line.phase) {
      case line_phase::line_start:
        at = read_line_start(cv, text, block, m, at);
        break;
      case line_phase::between_values:
        at = read_values<vector_store>(cv, text, block, m, at);
        break;
      case line_phase::skipping: {
        const std::uint64_t ends = m.line_ends & bits_from(at);
        if (ends == 0) {
          at = 64;
        } else {
          at = lowest(ends) + 1;
          end_line(cv);
        }
        break;
      }
      case line_phase::in_address:
      case line_phase::in_value:
        at = 64;  // handed to the character path up to the block's end
        break;
    }
  }
  line.after_carriage_return = (block.carriage_returns & last_bit) != 0;
}

// Room for the bytes of one block: at most one a field, 32, and what
// store_fields writes past them. Eight fields a step write at most 32 in all;
// the AVX2 store's eight-byte halves at most 36, as the last half starts
// after at most 28 fields (the characters before a block's last eight hold
// no more field ends than that).
constexpr std::size_t block_room = block_size / 2 + 7;

// The read loop of one path: whole blocks while the text and the room allow,
// the character path for the rest of each buffer.
template <block_scanner scan, bool vector_store>
VORDAX32_WALK converted_batch convert_lines_with(cursor& c, conversion_state& state,
                                                 value_buffer values, std::FILE* warnings) {
  warning_buffer messages{warnings, 0, {}};
  conversion cv{state, messages, values.bytes};
  unsigned char* const out_end = values.bytes + values.capacity;
  // Blocks are classified a run at a time, then converted: the classifier's
  // loop keeps its constants in registers, and the conversion has the
  // registers to itself.
  constexpr std::size_t run_length = 32;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): each scan fills its block
  std::array<scanned_block, run_length> blocks;
  for (;;) {
    for (;;) {
      const auto whole_blocks = static_cast<std::size_t>(c.end - c.at) / block_size;
      const std::size_t rooms = static_cast<std::size_t>(out_end - cv.out) / block_room;
      const std::size_t run = std::min({whole_blocks, rooms, run_length});
      if (run == 0) break;
      for (std::size_t i = 0; i < run; ++i) scan(c.at + i * block_size, blocks[i]);
      for (std::size_t i = 0; i < run;) {
        if (holds_only_digits_blanks_and_line_ends(blocks[i])) {
          i += convert_plain_blocks<vector_store>(cv, c.at + i * block_size, &blocks[i], run - i);
          if (i == run) break;
        }
        convert_block<vector_store>(cv, c.at + i * block_size, blocks[i]);
        ++i;
      }
      c.at += run * block_size;
    }
    // Too little room left for a block: ask for fresh room, unless this is all
    // the room there is (a buffer smaller than a block), which the character
    // path fills.
    if (static_cast<std::size_t>(out_end - cv.out) < block_room && cv.out != values.bytes) break;
    while (c.at < c.end && cv.out < out_end) read_character(cv, *c.at++);
    if (c.at < c.end) break;
    pass_on(messages);
    if (!refill(c)) {
      end_text(cv, c.source != nullptr && c.source->failed);
      pass_on(messages);
      return converted_batch{static_cast<std::size_t>(cv.out - values.bytes), true};
    }
  }
  pass_on(messages);
  return converted_batch{static_cast<std::size_t>(cv.out - values.bytes), false};
}

converted_batch convert_lines_portable(cursor& c, conversion_state& state, value_buffer values,
                                       std::FILE* warnings) {
  return convert_lines_with<scan_block_portable, false>(c, state, values, warnings);
}

#if VORDAX32_SIMD_X86
converted_batch convert_lines_sse2(cursor& c, conversion_state& state, value_buffer values,
                                   std::FILE* warnings) {
  return convert_lines_with<scan_block_sse2, false>(c, state, values, warnings);
}

VORDAX32_AVX2_TARGET converted_batch convert_lines_avx2(cursor& c, conversion_state& state,
                                                        value_buffer values, std::FILE* warnings) {
  return convert_lines_with<scan_block_avx2, true>(c, state, values, warnings);
}
#endif

}  // namespace

conversion_state start_conversion() {
  return conversion_state{0, false, 1, 0, line_progress{}, best_scan_path()};
}

converted_batch convert_lines(cursor& c, conversion_state& state, value_buffer values,
                              std::FILE* warnings) {
#if VORDAX32_SIMD_X86
  if (state.path == scan_path::avx2) return convert_lines_avx2(c, state, values, warnings);
  if (state.path == scan_path::sse2) return convert_lines_sse2(c, state, values, warnings);
#endif
  return convert_lines_portable(c, state, values, warnings);
}

}  // namespace vordax32
