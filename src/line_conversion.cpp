#include "line_conversion.h"

#include <array>
#include <cstring>

#include "hex_field_scanner.h"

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

// Writes `text` and the line number in decimal, as "%s%u" would. A listing may
// carry a warning on every line, so this avoids printf's format parsing.
template <std::size_t length>
void warn(std::FILE* warnings, const char (&text)[length], std::uint64_t line_number) {
  constexpr std::size_t text_length = length - 1;
  constexpr std::size_t most_digits = 20;  // of any 64-bit number
  char message[text_length + most_digits];
  char* const message_end = message + sizeof message;
  char* digits = message_end;
  while (line_number >= 100) {
    digits -= 2;
    std::memcpy(digits, &digit_pairs[2 * (line_number % 100)], 2);
    line_number /= 100;
  }
  if (line_number >= 10) {
    digits -= 2;
    std::memcpy(digits, &digit_pairs[2 * line_number], 2);
  } else {
    *--digits = static_cast<char>('0' + line_number);
  }
  char* const start = digits - text_length;
  std::memcpy(start, text, text_length);
  // As for every console message, a failure to write it has nowhere to go.
  static_cast<void>(std::fwrite(start, 1, static_cast<std::size_t>(message_end - start), warnings));
}

// Moves the cursor past the next newline, or to the end of the text.
void skip_past_line_end(cursor& c) {
  for (;;) {
    const void* newline = std::memchr(c.at, '\n', static_cast<std::size_t>(c.end - c.at));
    if (newline != nullptr) {
      c.at = static_cast<const unsigned char*>(newline) + 1;
      return;
    }
    c.at = c.end;
    if (!refill(c)) return;
  }
}

// The loop over a line's value fields. It tests the character under the cursor
// without skipping blanks first: after a bad field the cursor stands on the
// blank behind it, so a bad last field followed by blanks is reported twice,
// once for itself and once for the empty field before the line end.
converted_batch convert_values(cursor& c, conversion_state& state, value_buffer values,
                               std::FILE* warnings) {
  unsigned char* out = values.bytes;
  unsigned char* const out_end = values.bytes + values.capacity;
  bool line_finished = true;
  while (!is_line_end(peek(c))) {
    const unsigned char* const run_start = c.at;
    c.at = convert_short_fields(c.at, c.end, out, out_end);
    if (c.at != run_start) {
      skip_blanks(c);  // as after any valid field
      continue;
    }
    if (out == out_end) {
      line_finished = false;
      break;
    }
    std::uint32_t value = 0;
    if (read_hex_field(c, value) == field_read) {
      *out++ = static_cast<unsigned char>(value & 0xFFu);
    } else {
      warn(warnings, "\nWarning: Bad hex data in line #", state.line_number);
      skip_field(c);
    }
  }
  const auto count = static_cast<std::size_t>(out - values.bytes);
  state.expected_address += static_cast<std::uint32_t>(count);
  state.bytes_converted += count;
  if (line_finished) skip_past_line_end(c);
  return converted_batch{true, count, line_finished};
}

void warn_on_mismatch(std::uint32_t address, const conversion_state& state, std::FILE* warnings) {
  if (state.address_seen && address != state.expected_address) {
    warn(warnings, "\nWarning: Address mismatch on line #", state.line_number);
  }
}

// Nearly every line has one shape: an address of up to eight digits and one
// space, value fields of two digits and one space each, and the newline right
// after the last. Such a line, wholly inside the buffer, is converted here in
// one pass; for any other line this returns false having changed nothing, and
// the general path converts the line from its start.
bool convert_usual_line(cursor& c, conversion_state& state, value_buffer values,
                        std::FILE* warnings, converted_batch& batch) {
  const unsigned char* at = c.at;
  std::uint32_t address = 0;
  if (!read_short_digit_run(at, c.end, address) || *at != ' ') return false;
  unsigned char* out = values.bytes;
  at = convert_short_fields(at + 1, c.end, out, values.bytes + values.capacity);
  if (*at != '\n') return false;

  warn_on_mismatch(address, state, warnings);
  const auto count = static_cast<std::size_t>(out - values.bytes);
  state.expected_address = address + static_cast<std::uint32_t>(count);
  state.address_seen = true;
  state.bytes_converted += count;
  c.at = at + 1;
  batch = converted_batch{true, count, true};
  return true;
}

}  // namespace

conversion_state start_conversion() { return conversion_state{0, false, 1, 0}; }

converted_batch convert_line(cursor& c, conversion_state& state, value_buffer values,
                             std::FILE* warnings) {
  converted_batch batch{};
  if (convert_usual_line(c, state, values, warnings, batch)) return batch;

  skip_blanks(c);
  std::uint32_t address = 0;
  if (read_hex_field(c, address) != field_read) {
    skip_past_line_end(c);
    return converted_batch{false, 0, true};
  }
  warn_on_mismatch(address, state, warnings);
  state.expected_address = address;
  state.address_seen = true;
  return convert_values(c, state, values, warnings);
}

converted_batch continue_line(cursor& c, conversion_state& state, value_buffer values,
                              std::FILE* warnings) {
  return convert_values(c, state, values, warnings);
}

}  // namespace vordax32
