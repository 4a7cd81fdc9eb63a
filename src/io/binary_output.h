// SPDX-License-Identifier: MIT
// Buffered writing of raw bytes to a file descriptor, with a sticky error
// indication: once a write to the file fails, the output stays failed.
#ifndef VORDAX32_IO_BINARY_OUTPUT_H_
#define VORDAX32_IO_BINARY_OUTPUT_H_

#include <cstddef>
#include <cstdint>

namespace vordax32 {

struct binary_output {
  int fd;
  unsigned char* buffer;
  std::size_t capacity;
  std::size_t used;
  std::uint64_t written;  // bytes written to the file
  bool failed;            // a write to the file failed or fell short
};

// `storage` must hold `capacity` bytes (capacity >= 1) and outlive the output.
void open_binary_output(binary_output& output, int fd, unsigned char* storage,
                        std::size_t capacity);

// The free room at the end of the buffer, for a caller that fills it in place
// and then commits what it wrote. When less than `minimum` bytes are free, the
// buffer is flushed first; if that fails, the room is empty and `failed` set.
struct output_room {
  unsigned char* bytes;
  std::size_t size;
};
output_room reserve_room(binary_output& output, std::size_t minimum);

// Appends the first `length` bytes of the room last reserved.
inline void commit_room(binary_output& output, std::size_t length) { output.used += length; }

// Writes what the buffer holds to the file. Returns false when the output has failed.
bool flush_binary_output(binary_output& output);

// Cuts the file short, after a flush, where it holds `length` bytes of what
// was written. Returns false when the file cannot be cut (a pipe, say), or
// the output has failed.
bool cut_binary_output(binary_output& output, std::uint64_t length);

// Flushes and closes the file descriptor. Returns false when the output failed
// at any time, or when closing it failed (which on some file systems is where a
// delayed write error is first reported).
bool close_binary_output(binary_output& output);

}  // namespace vordax32

#endif  // VORDAX32_IO_BINARY_OUTPUT_H_
