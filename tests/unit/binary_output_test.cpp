// SPDX-License-Identifier: MIT
#include "io/binary_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#ifndef _WIN32
#include <thread>
#endif

#include "interrupting.h"
#include "io/platform_io.h"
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
  open_binary_output(output, testing::duplicate(fd), storage,
                     sizeof storage);  // closing ends only the copy
  append(output, bytes, 3, 1);
  EXPECT_EQ(reserve_room(output, 1).size, 1u);  // the room is what is left
  append(output, bytes + 3, 1, 1);
  EXPECT_EQ(written(fd), "");
  append(output, bytes + 4, 2, 2);  // two wanted, none free: the four are passed on
  EXPECT_EQ(written(fd), "01 02 03 04");
  append(output, bytes + 6, 0, 2);  // room enough: nothing moves
  EXPECT_EQ(written(fd), "01 02 03 04");
  EXPECT_TRUE(close_binary_output(output));
  EXPECT_FALSE(output.failed);
  EXPECT_EQ(written(fd), "01 02 03 04 05 06");
  close_file(fd);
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

// A signal that comes while a long write to a pipe blocks can cut the write
// short; the rest follows it, in order.
TEST(BinaryOutput, WritesOnAfterAWriteCutShort) {
#ifdef _WIN32
  GTEST_SKIP() << "no signals interrupt a write on Windows";
#else
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::vector<unsigned char> storage(1 << 20);  // far more than the pipe holds
  for (std::size_t i = 0; i < storage.size(); ++i) storage[i] = static_cast<unsigned char>(i % 251);
  const std::vector<unsigned char> sent = storage;
  std::vector<unsigned char> received;
  std::thread reader = testing::interrupt_then([&] {
    unsigned char chunk[65536];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) {
      received.insert(received.end(), chunk, chunk + n);
    }
  });
  binary_output output{};
  open_binary_output(output, ends[1], storage.data(), storage.size());
  commit_room(output, storage.size());
  EXPECT_TRUE(close_binary_output(output));
  reader.join();
  ::close(ends[0]);
  EXPECT_TRUE(received == sent) << received.size() << " bytes received of " << sent.size();
#endif
}

// What a line cut short by a read error sent to the file is taken back.
TEST(BinaryOutput, CutsTheFileBackToALengthItWrote) {
  const int fd = testing::memory_file_with("");
  unsigned char storage[4];
  binary_output output{};
  open_binary_output(output, fd, storage, sizeof storage);
  append(output, bytes, 4, 4);
  append(output, bytes + 4, 3, 4);  // sends the first four to the file
  EXPECT_FALSE(cut_binary_output(output, 8)) << "more than was written";
  EXPECT_TRUE(cut_binary_output(output, 5));  // after sending the last three
  EXPECT_EQ(written(fd), "01 02 03 04 05");
  EXPECT_FALSE(cut_binary_output(output, 6)) << "more than is left";
  EXPECT_TRUE(cut_binary_output(output, 5)) << "just what is left";
  EXPECT_EQ(written(fd), "01 02 03 04 05");
  EXPECT_TRUE(close_binary_output(output));
}

#ifndef _WIN32
// A pipe cannot take back what it was sent, and the output says so.
TEST(BinaryOutput, CannotCutAPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  unsigned char storage[4];
  binary_output output{};
  open_binary_output(output, ends[1], storage, sizeof storage);
  append(output, bytes, 3, 3);
  EXPECT_FALSE(cut_binary_output(output, 1));
  EXPECT_TRUE(close_binary_output(output));
  char received[8];
  EXPECT_EQ(::read(ends[0], received, sizeof received), 3);
  ::close(ends[0]);
}
#endif

// A write that failed leaves the output failed, though closing it then works.
TEST(BinaryOutput, StaysFailedAfterAFailedWrite) {
  const int fd = testing::open_read_only_null_device();
  ASSERT_GE(fd, 0);
  unsigned char storage[4];
  binary_output output{};
  open_binary_output(output, fd, storage, sizeof storage);
  append(output, bytes, 1, 1);
  EXPECT_FALSE(flush_binary_output(output));  // not open for writing
  EXPECT_FALSE(close_binary_output(output));
  EXPECT_TRUE(output.failed);
}

// Some file systems report a delayed write error only when the file is closed.
TEST(BinaryOutput, ClosingReportsAFailedClose) {
#if defined(_MSC_VER) && defined(_DEBUG)
  GTEST_SKIP() << "the Debug C runtime asserts on a closed descriptor before its "
                  "invalid-parameter handler runs";
#else
#ifdef _WIN32
  // The C runtime ends a program that closes a descriptor that is not open,
  // unless it has an invalid-parameter handler, which the tool sets up with
  // the console.
  static char console_buffer[512];
  prepare_standard_streams(console_buffer, sizeof console_buffer);
#endif
  const int fd = testing::memory_file_with("");
  ASSERT_TRUE(close_file(fd));  // so that closing it again fails, with EBADF
  unsigned char storage[4];
  binary_output output{};
  open_binary_output(output, fd, storage, sizeof storage);
  EXPECT_FALSE(close_binary_output(output));
  EXPECT_TRUE(output.failed);
#endif
}

}  // namespace
}  // namespace vordax32
