// SPDX-License-Identifier: MIT
#include "io/listing_input.h"

#include <algorithm>
#include <cstring>

#include "io/platform_io.h"

namespace vordax32 {

namespace {

// Whether the `size` bytes at `bytes` are where a byte-order mark starts.
bool may_be_a_mark(const unsigned char* bytes, std::size_t size) {
  return std::equal(bytes, bytes + std::min(size, sizeof byte_order_mark), byte_order_mark);
}

// One read into `to` (room for `room`): how many bytes came, or 0 at the
// file's end or on a failure, which it records.
std::size_t read_into(listing_input& input, unsigned char* to, std::size_t room) {
  const std::ptrdiff_t got = read_file(input.fd, to, room);
  if (got < 0) input.failed = true;
  if (got == 0) input.at_end = true;
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// Reads the file's first bytes into `to` (room for `room`), once, and on
// while what was read may yet be a byte-order mark and is shorter than one,
// as from a pipe that delivers a byte at a time. Returns how many.
std::size_t read_first_bytes(listing_input& input, unsigned char* to, std::size_t room) {
  std::size_t size = 0;
  while (size < sizeof byte_order_mark && may_be_a_mark(to, size) && !input.at_end &&
         !input.failed) {
    size += read_into(input, to + size, room - size);
  }
  return size;
}

// Hands the buffer's bytes from `first` to `end` to the cursor, with the
// sentinel NUL after them (see cursor).
bool hand_on(cursor& c, std::size_t first, std::size_t end) {
  unsigned char* const buffer = c.source->buffer;
  buffer[end] = '\0';
  c.at = buffer + first;
  c.end = buffer + end;
  return true;
}

// The size of the byte-order mark that the file's first `size` bytes at
// `bytes` open with: the mark's, or 0.
std::size_t mark_at(const unsigned char* bytes, std::size_t size) {
  return size >= sizeof byte_order_mark && may_be_a_mark(bytes, size) ? sizeof byte_order_mark : 0;
}

// The first refill: the buffer filled as any other, less a byte-order mark
// that opens the file. A buffer too small to hold a mark takes the file's
// first bytes through `head`, and hands them on a buffer at a time.
bool refill_first(cursor& c) {
  listing_input& input = *c.source;
  input.head_read = true;
  if (input.capacity < sizeof byte_order_mark) {
    input.head_size = read_first_bytes(input, input.head, sizeof input.head);
    input.head_used = mark_at(input.head, input.head_size);
    return refill(c);
  }
  const std::size_t size = read_first_bytes(input, input.buffer, input.capacity);
  const std::size_t mark = mark_at(input.buffer, size);
  if (size == mark) return refill(c);  // nothing after the mark, so far
  return hand_on(c, mark, size);
}

}  // namespace

void open_listing_input(listing_input& input, int fd, unsigned char* storage,
                        std::size_t capacity) {
  input = listing_input{.fd = fd,
                        .buffer = storage,
                        .capacity = capacity,
                        .at_end = false,
                        .failed = false,
                        .head_read = false,
                        .head = {},
                        .head_size = 0,
                        .head_used = 0};
  storage[0] = '\0';
}

cursor start_reading(listing_input& input) {
  input.buffer[0] = '\0';
  return cursor{.at = input.buffer, .end = input.buffer, .source = &input};
}

bool refill(cursor& c) {
  listing_input* const input = c.source;
  if (!input->head_read) return refill_first(c);
  if (input->head_used < input->head_size) {
    // The file's first bytes, through a buffer smaller than a mark.
    const std::size_t length = std::min(input->capacity, input->head_size - input->head_used);
    std::memcpy(input->buffer, input->head + input->head_used, length);
    input->head_used += length;
    return hand_on(c, 0, length);
  }
  if (!input->at_end && !input->failed) {
    const std::size_t length = read_into(*input, input->buffer, input->capacity);
    if (length > 0) return hand_on(c, 0, length);
  }
  input->buffer[0] = '\0';
  c.at = c.end = input->buffer;
  return false;
}

void end_data_at(cursor& c) {
  c.source->at_end = true;
  c.source->head_used = c.source->head_size;
  c.end = c.at;
}

}  // namespace vordax32
