// SPDX-License-Identifier: MIT
#include "io/platform_io.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#else
#include <fcntl.h>
#include <unistd.h>

#include <thread>
#endif

#include <string>

#include "interrupting.h"
#include "test_files.h"

namespace vordax32 {
namespace {

struct descriptor_zero_case {
  std::string name;
  bool binary;  // open the binary file rather than the listing
};

void PrintTo(const descriptor_zero_case& c, std::ostream* out) { *out << c.name; }

class DescriptorZero : public ::testing::TestWithParam<descriptor_zero_case> {};

// With standard input closed, a file takes descriptor 0, which is as good as
// any other.
TEST_P(DescriptorZero, IsAValidDescriptorForEitherFile) {
#ifdef _WIN32
  GTEST_SKIP() << "the C runtime on Windows keeps descriptors 0 to 2 for the standard streams";
#else
  const int listing_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(listing_fd, 0);
  const int saved_input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  ASSERT_GE(saved_input, 0);
  ::close(STDIN_FILENO);
  const int fd =
      GetParam().binary ? open_binary_file("/dev/null", listing_fd) : open_listing("/dev/null");
  if (fd >= 0) ::close(fd);
  ASSERT_EQ(::dup2(saved_input, STDIN_FILENO), STDIN_FILENO);
  ::close(saved_input);
  ::close(listing_fd);
  EXPECT_EQ(fd, 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(PlatformIo, DescriptorZero,
                         ::testing::Values(descriptor_zero_case{"Listing", false},
                                           descriptor_zero_case{"BinaryFile", true}),
                         [](const auto& info) { return info.param.name; });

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
