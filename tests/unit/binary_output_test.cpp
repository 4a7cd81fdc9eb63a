#include "binary_output.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstring>
#include <string>

#include "test_files.h"

namespace vordax32 {
namespace {

const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

std::string written(int fd) { return testing::as_hex(testing::contents_of(fd)); }

void append(binary_output& output, const unsigned char* data, std::size_t length,
            std::size_t minimum) {
  const output_room room = reserve_room(output, minimum);
  ASSERT_GE(room.size, length);
  std::memcpy(room.bytes, data, length);
  commit_room(output, length);
}

TEST(BinaryOutput, PassesTheBufferOnOnlyWhenTheRoomIsShort) {
  const int fd = testing::memory_file_with("");
  unsigned char storage[4];
  binary_output output{};
  open_binary_output(output, ::dup(fd), storage, sizeof storage);  // closing ends only the copy
  append(output, bytes, 3, 1);
  append(output, bytes + 3, 1, 1);
  EXPECT_EQ(written(fd), "");
  append(output, bytes + 4, 2, 2);  // two wanted, none free: the four are passed on
  EXPECT_EQ(written(fd), "01 02 03 04");
  append(output, bytes + 6, 0, 2);  // room enough: nothing moves
  EXPECT_EQ(written(fd), "01 02 03 04");
  EXPECT_TRUE(close_binary_output(output));
  EXPECT_EQ(written(fd), "01 02 03 04 05 06");
  ::close(fd);
}

TEST(BinaryOutput, AFullDeviceFailsTheReservationThatNeedsRoom) {
  const int fd = testing::open_full_device();
  if (fd < 0) GTEST_SKIP() << "no device that is always full (/dev/full) here";
  unsigned char storage[4];
  binary_output output{};
  open_binary_output(output, fd, storage, sizeof storage);
  append(output, bytes, 4, 4);
  EXPECT_FALSE(output.failed);  // filling the buffer cannot fail
  const output_room room = reserve_room(output, 1);
  EXPECT_TRUE(output.failed);
  EXPECT_EQ(output.write_error, ENOSPC);
  EXPECT_EQ(room.size, 0u);
  EXPECT_EQ(output.used, 0u);  // what the failed pass-on held is gone
  EXPECT_FALSE(close_binary_output(output));
}

TEST(BinaryOutput, ClosingReportsAFailedLastFlush) {
  const int fd = testing::open_full_device();
  if (fd < 0) GTEST_SKIP() << "no device that is always full (/dev/full) here";
  unsigned char storage[64];
  binary_output output{};
  open_binary_output(output, fd, storage, sizeof storage);
  append(output, bytes, sizeof bytes, 1);
  EXPECT_FALSE(output.failed);
  EXPECT_FALSE(close_binary_output(output));
  EXPECT_TRUE(output.failed);
}

}  // namespace
}  // namespace vordax32
