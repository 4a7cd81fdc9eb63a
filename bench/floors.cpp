// SPDX-License-Identifier: MIT
// The floors under any conversion, for the benchmark: the CPU time of reading
// a listing, and of reading it and writing a binary file of a given size,
// each in the 64 KiB calls that vordax32 makes, with no work between them.
//
// Usage: floors LISTING              read LISTING to its end
//        floors LISTING FILE BYTES   then write BYTES bytes into FILE (created,
//                                    or emptied)
// The bytes written are zeros: the system's work of copying them does not
// depend on their values.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kChunk = 64 * 1024;
char buffer[kChunk];

int fail(const char* what, const char* name) {
  std::fprintf(stderr, "floors: %s %s: %s\n", what, name, std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: floors LISTING [FILE BYTES]\n");
    return 2;
  }
  const int in = open(argv[1], O_RDONLY);
  if (in < 0) return fail("cannot open", argv[1]);
  for (;;) {
    const ssize_t got = read(in, buffer, kChunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail("cannot read", argv[1]);
    }
  }
  if (close(in) != 0) return fail("cannot close", argv[1]);
  if (argc == 2) return 0;

  char* end = nullptr;
  errno = 0;
  unsigned long long left = std::strtoull(argv[3], &end, 10);
  if (errno != 0 || end == argv[3] || *end != '\0') {
    std::fprintf(stderr, "floors: not a byte count: %s\n", argv[3]);
    return 2;
  }
  std::memset(buffer, 0, kChunk);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return fail("cannot open", argv[2]);
  while (left > 0) {
    const size_t size = left < kChunk ? static_cast<size_t>(left) : kChunk;
    const ssize_t put = write(out, buffer, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write", argv[2]);
    }
    left -= static_cast<unsigned long long>(put);
  }
  if (close(out) != 0) return fail("cannot close", argv[2]);
  return 0;
}
