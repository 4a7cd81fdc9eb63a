// SPDX-License-Identifier: MIT
#include "text_input.h"

#include <cstring>

#include "platform_io.h"

namespace vordax32 {

namespace {

// Reads the input piece by piece into one buffer, with a NUL after each piece, and points a cursor
// at it; once the end or a failure is flagged, refill reads no more.
constexpr unsigned char end_of_data_marker = 0x1A;

// Cuts `length` freshly read bytes at the end-of-data marker, if they hold it.
std::size_t find_end_of_data(text_input& input, std::size_t length) {
  if (void* marker = std::memchr(input.buffer, end_of_data_marker, length)) {
    // A marker at index 40 of 100 bytes gives 40: those 40 still go out, and the flag stops the
    // next refill from reading on.
    input.at_end = true;
    return static_cast<std::size_t>(static_cast<unsigned char*>(marker) - input.buffer);
  }
  return length;
}

}  // namespace

// `storage` must have room for `capacity` + 1 bytes, since a read that fills `capacity` still gets
// its NUL.
void open_text_input(text_input& input, int fd, unsigned char* storage, std::size_t capacity) {
  input = text_input{fd, storage, capacity, false, false};
  storage[0] = '\0';
}

cursor start_reading(text_input& input) {
  input.buffer[0] = '\0';
  return cursor{input.buffer, input.buffer, &input};
}

bool refill(cursor& c) {
  text_input* const input = c.source;
  while (!input->at_end && !input->failed) {
    const std::ptrdiff_t got = read_file(input->fd, input->buffer, input->capacity);
    if (got < 0) {
      input->failed = true;
    } else if (got == 0) {
      input->at_end = true;
    } else {
      const std::size_t length = find_end_of_data(*input, static_cast<std::size_t>(got));
      if (length == 0) continue;  // the marker came first: at_end is now set
      input->buffer[length] = '\0';
      c.at = input->buffer;
      c.end = input->buffer + length;
      return true;
    }
  }
  // End and failure both leave an empty range at a NUL; only `failed` tells them apart.
  input->buffer[0] = '\0';
  c.at = c.end = input->buffer;
  return false;
}

}  // namespace vordax32
