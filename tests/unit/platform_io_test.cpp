// SPDX-License-Identifier: MIT
#include "io/platform_io.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <thread>
#endif

#include <cstdio>
#include <string>

#include "interrupting.h"
#include "test_files.h"

namespace vordax32 {
namespace {

// With a standard descriptor closed, either file opens above the standard
// descriptors, and the closed one stays closed: the messages can never reach
// the file, and a name for that stream names nothing.
TEST(PlatformIo, AClosedStandardDescriptorStaysClosedWhileEitherFileOpensAboveIt) {
#ifdef _WIN32
  GTEST_SKIP() << "the C runtime on Windows keeps descriptors 0 to 2 for the standard streams";
#else
  struct closed_descriptor_case {
    const char* name;
    int descriptor;  // the standard descriptor closed while the file is opened
    bool binary;     // open the binary file rather than the listing
  };
  const closed_descriptor_case cases[] = {
      {"input closed, the listing", 0, false},  {"input closed, the binary file", 0, true},
      {"output closed, the listing", 1, false}, {"output closed, the binary file", 1, true},
      {"error closed, the listing", 2, false},  {"error closed, the binary file", 2, true},
  };
  const int listing_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(listing_fd, 0);
  for (const closed_descriptor_case& row : cases) {
    SCOPED_TRACE(row.name);
    static_cast<void>(std::fflush(nullptr));  // nothing is written while it is closed
    const int saved = ::fcntl(row.descriptor, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved, 0);
    ::close(row.descriptor);
    const int fd =
        row.binary ? open_binary_file("/dev/null", listing_fd) : open_listing("/dev/null");
    const bool stayed_closed = ::fcntl(row.descriptor, F_GETFD) == -1;
    if (fd >= 0) ::close(fd);
    ASSERT_EQ(::dup2(saved, row.descriptor), row.descriptor);
    ::close(saved);
    EXPECT_GT(fd, 2);
    EXPECT_TRUE(stayed_closed);
  }
  ::close(listing_fd);
#endif
}

#ifdef _WIN32
// How the binary file is told from the file that standard output or error
// goes to, where the latter's handle comes without its identity: one file
// opened by other names has one final path; another file, or a device, not.
TEST(PlatformIo, OneFileUnderTwoNamesHasOneFinalPath) {
  const auto make = [](const wchar_t* name) {
    const int fd = _wopen(name, _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    ASSERT_GE(fd, 0);
    _close(fd);
  };
  make(L"final_path_one.bin");
  make(L"final_path_other.bin");
  const int one = _wopen(L"final_path_one.bin", _O_RDONLY | _O_BINARY);
  const int same = _wopen(L".\\FINAL_PATH_ONE.BIN", _O_RDONLY | _O_BINARY);
  const int other = _wopen(L"final_path_other.bin", _O_RDONLY | _O_BINARY);
  const int device = _wopen(L"NUL", _O_RDWR | _O_BINARY);
  ASSERT_GE(one, 0);
  ASSERT_GE(same, 0);
  ASSERT_GE(other, 0);
  ASSERT_GE(device, 0);
  EXPECT_TRUE(have_same_final_path(one, same));
  EXPECT_FALSE(have_same_final_path(one, other));
  EXPECT_FALSE(have_same_final_path(one, device));
  for (const int fd : {one, same, other, device}) _close(fd);
  _wremove(L"final_path_one.bin");
  _wremove(L"final_path_other.bin");
}
#endif

TEST(PlatformIo, AnInterruptedReadIsRetriedAndTheEndStillEndsIt) {
#ifdef _WIN32
  GTEST_SKIP() << "no signals interrupt a read on Windows";
#else
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread writer = testing::interrupt_then([&] {
    ASSERT_EQ(::write(ends[1], "abc", 3), 3);
    ::close(ends[1]);
  });
  unsigned char buffer[8];
  const std::ptrdiff_t got = read_file(ends[0], buffer, sizeof buffer);
  writer.join();
  EXPECT_EQ(got, 3);
  EXPECT_EQ(read_file(ends[0], buffer, sizeof buffer), 0);
  ::close(ends[0]);
#endif
}

TEST(PlatformIo, AnInterruptedWriteIsRetried) {
#ifdef _WIN32
  GTEST_SKIP() << "no signals interrupt a write on Windows";
#else
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Fill the pipe, so that the next write blocks.
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const unsigned char byte = 'x';
  while (::write(ends[1], &byte, 1) == 1) {
  }
  ::fcntl(ends[1], F_SETFL, 0);
  std::thread reader = testing::interrupt_then([&] {
    unsigned char chunk[4096];
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    while (::read(ends[0], chunk, sizeof chunk) > 0) {
    }
  });
  const std::ptrdiff_t written = write_file(ends[1], &byte, 1);
  reader.join();
  EXPECT_EQ(written, 1);
  ::close(ends[0]);
  ::close(ends[1]);
#endif
}

}  // namespace
}  // namespace vordax32
