// SPDX-License-Identifier: MIT
// The input/output layer on POSIX systems (Linux, the BSDs, macOS): only what
// POSIX.1-2008 provides.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "io/platform_io.h"

namespace vordax32 {

namespace {

// A file just opened, moved above the standard descriptors should it have
// taken the place of a closed one: the messages must never reach it, and the
// closed descriptor stays closed, so that a name for that stream
// (/dev/stdout) opens nothing, as for any other program. Returns the file's
// descriptor, or -1 with the file closed.
int above_standard_descriptors(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

bool is_same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the regular file `info` is where standard output or standard
// error goes: the messages would then be written into the bytes, and over
// them.
bool is_where_messages_go(const struct stat& info) {
  for (const int stream_fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream_info {};
    if (::fstat(stream_fd, &stream_info) == 0 && is_same_file(info, stream_info)) return true;
  }
  return false;
}

}  // namespace

void prepare_standard_streams(char* buffer, std::size_t size) {
  // A write to a pipe without a reader then fails with EPIPE, which a message
  // drops and the binary file reports as a write error; a binary file
  // that reaches the size limit (ulimit -f) fails with EFBIG, reported alike.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
#ifdef SIGXFSZ
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
#endif
  // Should setvbuf fail, the stream keeps its default buffering, which is as
  // correct.
  if (::isatty(STDOUT_FILENO)) {
    static_cast<void>(std::setvbuf(stdout, nullptr, _IONBF, 0));
  } else {
    static_cast<void>(std::setvbuf(stdout, buffer, _IOFBF, size));
  }
}

int open_listing(const char* name) {
  const int opened = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (opened < 0) return -1;
  const int fd = above_standard_descriptors(opened);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int open_binary_file(const char* name, int listing_fd) {
  // Opened without truncation first, so that the listing is refused before it
  // is touched.
  const int opened = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (opened < 0) return -1;
  const int fd = above_standard_descriptors(opened);
  if (fd < 0) return -1;
  struct stat info {};
  struct stat listing_info {};
  bool usable = ::fstat(fd, &info) == 0 && ::fstat(listing_fd, &listing_info) == 0;
  // Written to, the listing would lose what is still to be read; as a pipe,
  // its write end held open here would keep the listing from ever ending. A
  // character device keeps nothing, so /dev/null may well be both.
  if (usable && !S_ISCHR(info.st_mode) && is_same_file(info, listing_info)) usable = false;
  if (usable && S_ISREG(info.st_mode))
    usable = !is_where_messages_go(info) && ::ftruncate(fd, 0) == 0;
  if (!usable) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::ptrdiff_t read_file(int fd, unsigned char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::ptrdiff_t write_file(int fd, const unsigned char* bytes, std::size_t size) {
  for (;;) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written >= 0 || errno != EINTR) return written;
  }
}

bool close_file(int fd) { return ::close(fd) == 0; }

bool truncate_file(int fd, std::uint64_t length) {
  return length <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
         ::ftruncate(fd, static_cast<off_t>(length)) == 0;
}

void report_with_name(std::FILE* stream, const char* before, const char* name, const char* after) {
  static_cast<void>(std::fputs(before, stream));
  static_cast<void>(std::fputs(name, stream));
  static_cast<void>(std::fputs(after, stream));
}

}  // namespace vordax32
