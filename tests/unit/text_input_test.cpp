/*
 * Checks how text_input turns raw bytes from a file descriptor into text: line ends become a
 * single \n, 0x1A ends the text, and a failed read ends it too but is recorded. Each test opens an
 * input over its own buffer, one byte longer than the capacity it passes, then walks a cursor
 * until at_end_of_text.
 */
#include "text_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_files.h"

namespace vordax32 {
namespace {

// Everything the cursor delivers, refilling through buffers of `capacity`.
std::string delivered(const std::string& raw, std::size_t capacity) {
  const int fd = testing::memory_file_with(raw);
  std::vector<unsigned char> storage(capacity + 1);
  text_input input{};
  open_text_input(input, fd, storage.data(), capacity);
  cursor c = start_reading(input);
  std::string text;
  while (!at_end_of_text(c)) text += static_cast<char>(*c.at++);
  ::close(fd);
  EXPECT_FALSE(input.failed);
  return text;
}

struct translation_case {
  std::string raw;
  std::string delivered;
};

TEST(TextInput, MakesLineEndsUniformAtEveryBufferSize) {
  using namespace std::string_literals;
  // A run of \r with an optional \n after it gives one \n, so "\r\r\r" yields "\n", while "\n\r"
  // yields two. The 0x1A literal is split because \x would otherwise take the following b as a hex
  // digit; the s suffix keeps the bytes after \0.
  const translation_case cases[] = {
      {"", ""},
      {"100 01\n", "100 01\n"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\r", "a\nb\n"},
      {"a\r\r\r\nb", "a\nb"},
      {"a\r\r\n\r\nb", "a\n\nb"},
      {"a\n\rb", "a\n\nb"},
      {"a\r\n\nb", "a\n\nb"},
      {"\r\r\r", "\n"},
      {"a\x1A"
       "b\n",
       "a"},
      {"\x1A", ""},
      {"a\r\x1A\nb", "a\n"},
      {"a\0b\tc\xFF\x0C\n"s, "a\0b\tc\xFF\x0C\n"s},  // nothing else is changed
  };
  // Capacity 1 puts \r and \n in separate refills, so a line end must be recognised across buffer
  // boundaries.
  for (const std::size_t capacity : {1, 2, 3, 5, 4096}) {
    for (const translation_case& row : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "capacity " << capacity << ", raw \"" << row.raw << "\"");
      EXPECT_EQ(delivered(row.raw, capacity), row.delivered);
    }
  }
}

TEST(TextInput, StopsReadingAtTheEndOfDataMarker) {
  // What follows 0x1A is never read, so a read error behind it goes unseen.
  const int fd = testing::memory_file_with("100 01\n\x1A" + std::string(10000, 'x'));
  unsigned char storage[9];
  text_input input{};
  open_text_input(input, fd, storage, 8);
  cursor c = start_reading(input);
  while (!at_end_of_text(c)) ++c.at;
  EXPECT_TRUE(input.at_end);
  // Seven text bytes plus the marker fill the first 8-byte read exactly; a second read would move
  // the offset past 8.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 8);
  ::close(fd);
}

TEST(TextInput, AFailedReadEndsTheTextAndIsRecorded) {
  // Reading the process's own memory at address 0 fails with EIO.
  const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  unsigned char storage[65];
  text_input input{};
  open_text_input(input, fd, storage, 64);
  cursor c = start_reading(input);
  EXPECT_TRUE(at_end_of_text(c));
  EXPECT_TRUE(input.failed);
  EXPECT_EQ(input.read_error, EIO);
  EXPECT_FALSE(refill(c));  // and it stays ended
  ::close(fd);
}

}  // namespace
}  // namespace vordax32
