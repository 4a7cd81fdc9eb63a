#include "platform_io.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vordax32 {
namespace {

// With standard input closed, the listing takes descriptor 0, which is as good
// as any other.
TEST(PlatformIo, AListingMayTakeDescriptorZero) {
#ifdef _WIN32
  GTEST_SKIP() << "the C runtime on Windows keeps descriptors 0 to 2 for the standard streams";
#else
  const int saved_input = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  ASSERT_GE(saved_input, 0);
  ::close(STDIN_FILENO);
  const int fd = open_listing("/dev/null");
  unsigned char byte = 0;
  const std::ptrdiff_t got = fd >= 0 ? read_file(fd, &byte, 1) : -1;
  if (fd >= 0) ::close(fd);
  ASSERT_EQ(::dup2(saved_input, STDIN_FILENO), STDIN_FILENO);
  ::close(saved_input);
  EXPECT_EQ(fd, 0);
  EXPECT_EQ(got, 0);
#endif
}

}  // namespace
}  // namespace vordax32
