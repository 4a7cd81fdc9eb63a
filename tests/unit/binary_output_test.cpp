#include "binary_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "test_files.h"

namespace vordax32 {
namespace {

const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

std::string written(int fd) { return testing::as_hex(testing::contents_of(fd)); }

TEST(BinaryOutput, KeepsBytesInOrderAcrossFlushesAndLargeWrites) {
  const int fd = testing::memory_file_with("");
  unsigned char storage[4];
  binary_output output{};
  open_binary_output(output, ::dup(fd), storage, sizeof storage);  // closing ends only the copy
  write_bytes(output, bytes, 3);
  write_bytes(output, bytes + 3, 0);
  write_bytes(output, bytes + 3, 2);  // does not fit: the first three are passed on
  EXPECT_EQ(written(fd), "01 02 03");
  write_bytes(output, bytes + 5, 5);  // larger than the buffer: straight through
  EXPECT_EQ(written(fd), "01 02 03 04 05 06 07 08 09 0A");
  write_bytes(output, bytes, 1);
  EXPECT_TRUE(close_binary_output(output));
  EXPECT_EQ(written(fd), "01 02 03 04 05 06 07 08 09 0A 01");
  ::close(fd);
}

TEST(BinaryOutput, AFullDeviceFailsTheWriteThatNeedsRoom) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  unsigned char storage[4];
  binary_output output{};
  open_binary_output(output, fd, storage, sizeof storage);
  write_bytes(output, bytes, 4);
  EXPECT_FALSE(output.failed);  // copying into the buffer cannot fail
  write_bytes(output, bytes, 1);
  EXPECT_TRUE(output.failed);
  EXPECT_EQ(output.write_error, ENOSPC);
  EXPECT_EQ(output.used, 0u);  // the failed write added nothing
  EXPECT_FALSE(close_binary_output(output));
}

TEST(BinaryOutput, ClosingReportsAFailedLastFlush) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  unsigned char storage[64];
  binary_output output{};
  open_binary_output(output, fd, storage, sizeof storage);
  write_bytes(output, bytes, sizeof bytes);
  EXPECT_FALSE(output.failed);
  EXPECT_FALSE(close_binary_output(output));
  EXPECT_TRUE(output.failed);
}

}  // namespace
}  // namespace vordax32
