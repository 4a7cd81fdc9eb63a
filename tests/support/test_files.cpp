// SPDX-License-Identifier: MIT
#include "test_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace vordax32::testing {

namespace {

// The few calls on descriptors that the helpers make, in each system's
// spelling; each throws when it fails.
#ifdef _WIN32
// A file in the temporary folder, removed when its last descriptor closes.
int temporary_file() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  // Given 0 as its third argument, GetTempFileNameW also creates the file, which is why the open
  // below needs no _O_CREAT.
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"vdx", 0, name) == 0) {
    throw std::runtime_error("no temporary file name");
  }
  // Binary mode keeps line ends and 0x1A bytes as they are; text mode would translate them.
  const int fd = ::_wopen(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT);
  if (fd < 0) throw std::runtime_error("opening a temporary file failed");
  return fd;
}
void empty(int fd) {
  if (::_chsize_s(fd, 0) != 0) throw std::runtime_error("emptying a test file failed");
}
void rewind_file(int fd) {
  if (::_lseeki64(fd, 0, SEEK_SET) != 0) throw std::runtime_error("seeking a test file failed");
}
std::size_t write_some(int fd, const char* bytes, std::size_t size) {
  // May take fewer bytes than asked, so the count goes back to the caller. Zero counts as a
  // failure, which keeps the loop in fill from spinning without progress.
  const int n = ::_write(fd, bytes, static_cast<unsigned>(size));
  if (n <= 0) throw std::runtime_error("writing a test file failed");
  return static_cast<std::size_t>(n);
}
std::size_t read_some(int fd, char* bytes, std::size_t size) {
  const int n = ::_read(fd, bytes, static_cast<unsigned>(size));
  if (n < 0) throw std::runtime_error("reading a test file failed");
  return static_cast<std::size_t>(n);
}
int descriptor_of(std::FILE* stream) { return ::_fileno(stream); }
std::uint64_t position(int fd) {
  const __int64 at = ::_lseeki64(fd, 0, SEEK_CUR);
  if (at < 0) throw std::runtime_error("seeking a test file failed");
  return static_cast<std::uint64_t>(at);
}
#else
// A file in the temporary folder, removed at once: it lives while its
// descriptor is open.
int temporary_file() {
  const char* folder = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty falls back to /tmp too. mkstemp overwrites the six X in place,
  // so the name must be a writable string.
  std::string name =
      std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/vordax32-test-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("making a temporary file failed");
  ::unlink(name.c_str());
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}
void empty(int fd) {
  // Truncating leaves the descriptor's offset where it was: a write without a seek to 0 first
  // would leave a gap that reads back as zeros.
  if (::ftruncate(fd, 0) != 0) throw std::runtime_error("emptying a test file failed");
}
void rewind_file(int fd) {
  if (::lseek(fd, 0, SEEK_SET) != 0) throw std::runtime_error("seeking a test file failed");
}
std::size_t write_some(int fd, const char* bytes, std::size_t size) {
  const auto n = ::write(fd, bytes, size);
  if (n <= 0) throw std::runtime_error("writing a test file failed");
  return static_cast<std::size_t>(n);
}
std::size_t read_some(int fd, char* bytes, std::size_t size) {
  // 0 is the end of the file, not an error; contents_of stops on it.
  const auto n = ::read(fd, bytes, size);
  if (n < 0) throw std::runtime_error("reading a test file failed");
  return static_cast<std::size_t>(n);
}
int descriptor_of(std::FILE* stream) { return ::fileno(stream); }
std::uint64_t position(int fd) {
  // Seeking by 0 from the current offset reports it without moving it.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) throw std::runtime_error("seeking a test file failed");
  return static_cast<std::uint64_t>(at);
}
#endif

// Empties the file and writes `contents` into it, positioned at its start.
void fill(int fd, std::string_view contents) {
  empty(fd);
  rewind_file(fd);
  // Continues after a partial write: if 4 of 10 bytes go out, the next call gets the 6 that start
  // at byte 4. Empty contents skip the loop.
  for (std::size_t done = 0; done < contents.size();) {
    done += write_some(fd, contents.data() + done, contents.size() - done);
  }
  rewind_file(fd);
}

// The files that conversions reuse, made on first use.
struct reused_files {
  int listing;
  int binary;
  std::FILE* warnings;
};

// Every conversion shares these three files, so each must take its results before the next begins,
// and two must not run at once.
reused_files& reused() {
  static reused_files files = [] {
    reused_files made{temporary_file(), temporary_file(), nullptr};
#ifdef _WIN32
    made.warnings = ::_fdopen(temporary_file(), "w+b");
#else
    made.warnings = std::tmpfile();
#endif
    if (made.warnings == nullptr) throw std::runtime_error("opening a capture stream failed");
    return made;
  }();
  return files;
}

// What the warnings stream received since it was last emptied.
std::string take_warnings(std::FILE* stream) {
  // The text is read through the descriptor, beneath the stream's buffer, so whatever is still
  // buffered has to reach the file first.
  if (std::fflush(stream) != 0) throw std::runtime_error("writing a capture stream failed");
  std::string text = contents_of(descriptor_of(stream));
  // Reading left the offset at the end of the file; without this the next warnings would land
  // beyond the start of the emptied file.
  std::rewind(stream);
  empty(descriptor_of(stream));
  return text;
}

}  // namespace

// The caller owns the descriptor, and closing it removes the file.
int memory_file_with(std::string_view contents) {
  const int fd = temporary_file();
  fill(fd, contents);
  return fd;
}

// Reads from the start wherever the offset was, and leaves it at the end. Needs a descriptor that
// can seek.
std::string contents_of(int fd) {
  std::string contents;
  char chunk[65536];
  rewind_file(fd);
  for (std::size_t n; (n = read_some(fd, chunk, sizeof chunk)) > 0;) contents.append(chunk, n);
  return contents;
}

std::uint64_t position_of(int fd) { return position(fd); }

// The copy shares its file offset with the original, so reading or seeking through one moves the
// other.
int duplicate(int fd) {
#ifdef _WIN32
  const int copy = ::_dup(fd);
#else
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
#endif
  if (copy < 0) throw std::runtime_error("duplicating a descriptor failed");
  return copy;
}

// Writes to this device fail as if the disk were full. Gives -1 instead of throwing where it
// cannot be opened, so callers must check.
int open_full_device() {
#ifdef _WIN32
  return -1;
#else
  return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
#endif
}

int open_read_only_null_device() {
#ifdef _WIN32
  return ::_open("NUL", _O_RDONLY);
#else
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
#endif
}

namespace {

// The tier of a conversion that brings none: too large for the stack.
template_tier& tier_of_its_own() {
  // One object serves all such conversions, and nothing here resets it between them.
  static template_tier tier{};
  return tier;
}

}  // namespace

conversion_result convert_fd(int hex_fd, buffer_sizes sizes, conversion_path path,
                             const conversion_state& start, template_tier* tier) {
  std::vector<unsigned char> input_storage(sizes.input + 1);
  std::vector<unsigned char> output_storage(sizes.output);
  reused_files& files = reused();
  // Emptied before the run, so that the result holds this conversion's bytes alone.
  fill(files.binary, "");
  listing_input input{};
  open_listing_input(input, hex_fd, input_storage.data(), sizes.input);
  binary_output output{};
  open_binary_output(output, files.binary, output_storage.data(), sizes.output);
  conversion_result result{};
  // The conversion works on this copy: `start` stays as it was, and the result carries the state
  // afterwards.
  result.state = start;
  template_tier& converting = tier != nullptr ? *tier : tier_of_its_own();
  result.outcome = convert_listing(input, output, result.state, converting, files.warnings, path);
  // Must come before contents_of, which sees only what has reached the file.
  flush_binary_output(output);
  result.bytes = contents_of(files.binary);
  result.warnings = take_warnings(files.warnings);
  return result;
}

conversion_result convert_text(std::string_view listing, buffer_sizes sizes, conversion_path path,
                               const conversion_state& start, template_tier* tier) {
  const int hex_fd = reused().listing;
  // Leaves the offset at 0, which matters because convert_fd does not rewind its input.
  fill(hex_fd, listing);
  return convert_fd(hex_fd, sizes, path, start, tier);
}

std::string as_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char byte : bytes) {
    // Where char is signed, 0x9C would be negative and index outside the digits; as unsigned it
    // gives 9 and 12, so "9C".
    const auto b = static_cast<unsigned char>(byte);
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text;
}

}  // namespace vordax32::testing
