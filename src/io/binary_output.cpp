// SPDX-License-Identifier: MIT
#include "io/binary_output.h"

#include "io/platform_io.h"

namespace vordax32 {

namespace {

// Collects bytes in a caller-owned buffer and moves them to the descriptor when room runs short,
// or before a cut or close. Callers reserve room, fill it, then commit; a failed write stops all
// later writes.
void write_all(binary_output& output, const unsigned char* bytes, std::size_t length) {
  while (length > 0) {
    const std::ptrdiff_t written = write_file(output.fd, bytes, length);
    // A write of 0 bytes counts as failure too, or this loop might never end.
    if (written <= 0) {
      output.failed = true;
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
    output.written += static_cast<std::size_t>(written);
  }
}

}  // namespace

void open_binary_output(binary_output& output, int fd, unsigned char* storage,
                        std::size_t capacity) {
  output = binary_output{
      .fd = fd, .buffer = storage, .capacity = capacity, .used = 0, .written = 0, .failed = false};
}

output_room reserve_room(binary_output& output, std::size_t minimum) {
  // With capacity 100, 90 used and a minimum of 20, only 10 are free, so the flush frees all 100.
  if (output.capacity - output.used < minimum && !flush_binary_output(output)) {
    return output_room{.bytes = output.buffer, .size = 0};
  }
  return output_room{.bytes = output.buffer + output.used, .size = output.capacity - output.used};
}

bool flush_binary_output(binary_output& output) {
  if (!output.failed && output.used > 0) write_all(output, output.buffer, output.used);
  // Emptied even after a failure, which drops the unwritten bytes.
  output.used = 0;
  return !output.failed;
}

bool cut_binary_output(binary_output& output, std::uint64_t length) {
  // Flushing first lets `written` include the buffered bytes before `length` is compared with it.
  if (!flush_binary_output(output) || length > output.written ||
      !truncate_file(output.fd, length)) {
    return false;
  }
  output.written = length;
  return true;
}

bool close_binary_output(binary_output& output) {
  const bool flushed = flush_binary_output(output);
  // Runs even when the flush failed, so the descriptor is not leaked.
  const bool closed = close_file(output.fd);
  if (!closed) output.failed = true;
  output.fd = -1;
  return flushed && closed;
}

}  // namespace vordax32
