#include "test_files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace vordax32::testing {

int memory_file_with(std::string_view contents) {
  const int fd = ::memfd_create("vordax32-test", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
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

conversion_result convert_fd(int hex_fd, buffer_sizes sizes, scan_path path) {
  std::vector<unsigned char> input_storage(sizes.input + 1);
  std::vector<unsigned char> output_storage(sizes.output);
  const int binary_fd = memory_file_with("");

  char* warning_text = nullptr;
  std::size_t warning_length = 0;
  std::FILE* warnings = ::open_memstream(&warning_text, &warning_length);
  if (warnings == nullptr) throw std::runtime_error("open_memstream failed");

  text_input input{};
  open_text_input(input, hex_fd, input_storage.data(), sizes.input);
  binary_output output{};
  open_binary_output(output, binary_fd, output_storage.data(), sizes.output);
  conversion_result result{};
  result.state = start_conversion();
  result.state.path = path;
  result.outcome = convert_listing(input, output, result.state, warnings);
  flush_binary_output(output);
  result.bytes = contents_of(binary_fd);
  ::close(binary_fd);
  if (std::fclose(warnings) != 0) throw std::runtime_error("closing the warnings stream failed");
  result.warnings.assign(warning_text, warning_length);
  std::free(warning_text);
  return result;
}

conversion_result convert_text(std::string_view listing, buffer_sizes sizes, scan_path path) {
  const int hex_fd = memory_file_with(listing);
  conversion_result result = convert_fd(hex_fd, sizes, path);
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
