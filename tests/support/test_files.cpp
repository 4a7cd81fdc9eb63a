// SPDX-License-Identifier: MIT
#include "test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace vordax32::testing {

namespace {

#ifdef _WIN32
// A file in the temporary folder, removed when its last descriptor closes.
int temporary_file() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"vdx", 0, name) == 0) {
    throw std::runtime_error("no temporary file name");
  }
  const int fd = ::_wopen(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT);
  if (fd < 0) throw std::runtime_error("opening a temporary file failed");
  return fd;
}
#else
int temporary_file() {
  const int fd = ::memfd_create("vordax32-test", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  return fd;
}
#endif

}  // namespace

int memory_file_with(std::string_view contents) {
  const int fd = temporary_file();
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n <= 0) throw std::runtime_error("writing a test file failed");
    done += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string contents_of(int fd) {
  std::string contents;
  char chunk[65536];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
    contents.append(chunk, static_cast<std::size_t>(n));
  }
  return contents;
}

int open_full_device() {
#ifdef _WIN32
  return -1;
#else
  return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
#endif
}

std::FILE* open_capture() {
#ifdef _WIN32
  std::FILE* stream = ::_fdopen(temporary_file(), "w+b");
#else
  std::FILE* stream = std::tmpfile();
#endif
  if (stream == nullptr) throw std::runtime_error("opening a capture stream failed");
  return stream;
}

std::string close_capture(std::FILE* stream) {
  std::string text;
  if (std::fflush(stream) != 0) throw std::runtime_error("writing a capture stream failed");
  std::rewind(stream);
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stream)) > 0;) text.append(chunk, n);
  if (std::fclose(stream) != 0) throw std::runtime_error("closing a capture stream failed");
  return text;
}

conversion_result convert_fd(int hex_fd, buffer_sizes sizes, conversion_path path,
                             const conversion_state& start) {
  std::vector<unsigned char> input_storage(sizes.input + 1);
  std::vector<unsigned char> output_storage(sizes.output);
  const int binary_fd = memory_file_with("");

  std::FILE* warnings = open_capture();

  text_input input{};
  open_text_input(input, hex_fd, input_storage.data(), sizes.input);
  binary_output output{};
  open_binary_output(output, binary_fd, output_storage.data(), sizes.output);
  conversion_result result{};
  result.state = start;
  result.outcome = convert_listing(input, output, result.state, warnings, path);
  flush_binary_output(output);
  result.bytes = contents_of(binary_fd);
  ::close(binary_fd);
  result.warnings = close_capture(warnings);
  return result;
}

conversion_result convert_text(std::string_view listing, buffer_sizes sizes, conversion_path path,
                               const conversion_state& start) {
  const int hex_fd = memory_file_with(listing);
  conversion_result result = convert_fd(hex_fd, sizes, path, start);
  ::close(hex_fd);
  return result;
}

std::string as_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text;
}

}  // namespace vordax32::testing
