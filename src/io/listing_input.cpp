// SPDX-License-Identifier: MIT
#include "io/listing_input.h"

#include "io/platform_io.h"

namespace vordax32 {

void open_listing_input(listing_input& input, int fd, unsigned char* storage,
                        std::size_t capacity) {
  input = listing_input{
      .fd = fd, .buffer = storage, .capacity = capacity, .at_end = false, .failed = false};
  storage[0] = '\0';
}

cursor start_reading(listing_input& input) {
  input.buffer[0] = '\0';
  return cursor{.at = input.buffer, .end = input.buffer, .source = &input};
}

bool refill(cursor& c) {
  listing_input* const input = c.source;
  while (!input->at_end && !input->failed) {
    const std::ptrdiff_t got = read_file(input->fd, input->buffer, input->capacity);
    if (got < 0) {
      input->failed = true;
    } else if (got == 0) {
      input->at_end = true;
    } else {
      const auto length = static_cast<std::size_t>(got);
      input->buffer[length] = '\0';
      c.at = input->buffer;
      c.end = input->buffer + length;
      return true;
    }
  }
  input->buffer[0] = '\0';
  c.at = c.end = input->buffer;
  return false;
}

void end_data_at(cursor& c) {
  c.source->at_end = true;
  c.end = c.at;
}

}  // namespace vordax32
