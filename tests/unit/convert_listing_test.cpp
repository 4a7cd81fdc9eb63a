// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstring>
#include <string>

#include "block/classified_block.h"
#include "cli/driver.h"
#include "io/platform_io.h"
#include "test_files.h"

namespace vordax32 {
namespace {

#ifdef _WIN32
class ListingWithUnreadableTail : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_SKIP() << "needs a file that shows the process's memory (/proc/self/mem), which Windows "
                    "lacks";
  }
  void fill(const std::string&, const std::string&) {}
  testing::conversion_result convert(testing::buffer_sizes = {}) { return {}; }
  std::size_t page_size = 0;
  char* page = nullptr;
};
#else
// A listing that can be read only up to the end of one page: the page after it
// is unmapped, so reading on through /proc/self/mem fails there with EIO.
class ListingWithUnreadableTail : public ::testing::Test {
 protected:
  void SetUp() override {
    page_size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* mapping =
        ::mmap(nullptr, 2 * page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    page = static_cast<char*>(mapping);
    ASSERT_EQ(::munmap(page + page_size, page_size), 0);
    // An emulator that places its guest's memory elsewhere in its own (as
    // qemu-user does for 32-bit targets) shows its own memory there instead.
    std::memcpy(page, "vordax32", 8);
    char seen[8] = {};
    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /proc/self/mem on this system";
    const bool shows_page =
        ::pread(fd, seen, sizeof seen, offset()) == 8 && std::memcmp(seen, "vordax32", 8) == 0;
    ::close(fd);
    if (!shows_page)
      GTEST_SKIP() << "/proc/self/mem does not show this process's memory (an emulator, such as "
                      "qemu-user for a 32-bit target, keeps it elsewhere)";
  }
  void TearDown() override { ::munmap(page, page_size); }

  // Fills the readable page with `line` repeated, then `tail` at its very end.
  void fill(const std::string& line, const std::string& tail) {
    std::memset(page, '\n', page_size);
    for (std::size_t at = 0; at + line.size() + tail.size() <= page_size; at += line.size()) {
      std::memcpy(page + at, line.data(), line.size());
    }
    std::memcpy(page + page_size - tail.size(), tail.data(), tail.size());
  }

  // The page's offset in /proc/self/mem: its address, which on 32-bit systems
  // may lie past 2 GiB.
  off_t offset() const { return static_cast<off_t>(reinterpret_cast<std::uintptr_t>(page)); }

  testing::conversion_result convert(testing::buffer_sizes sizes = {1024, 64}) {
    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::lseek(fd, offset(), SEEK_SET), offset());
    testing::conversion_result result = testing::convert_fd(fd, sizes);
    ::close(fd);
    return result;
  }

  std::size_t page_size = 0;
  char* page = nullptr;
};
#endif

TEST_F(ListingWithUnreadableTail, KeepsTheLinesReadBeforeTheFailure) {
  fill("0 01\n", "\n0 02\n");
  const testing::conversion_result result = convert();
  EXPECT_EQ(result.outcome, conversion_outcome::read_failed);
  ASSERT_GT(result.bytes.size(), 100u);
  EXPECT_EQ(result.bytes.back(), '\x02');
  EXPECT_EQ(result.bytes.find_first_not_of('\x01'), result.bytes.size() - 1);
}

TEST_F(ListingWithUnreadableTail, DropsTheLineThatTheFailureCutShort) {
  fill("0 01\n", "\n0 02 03");
  const testing::conversion_result result = convert();
  EXPECT_EQ(result.outcome, conversion_outcome::read_failed);
  EXPECT_EQ(result.bytes.find_first_not_of('\x01'), std::string::npos);
}

// The cut line would warn of a mismatch and of bad data, and place bytes: it
// must do none of that, as if the listing had ended before it. The line of
// values spans many blocks, and with the smaller output buffers many batches,
// whose first ones have reached the file already.
TEST_F(ListingWithUnreadableTail, GivesNoWarningAndNoByteForTheLineThatTheFailureCutShort) {
  std::string values;
  for (int i = 0; i < 300; ++i) values += " 02";
  const std::string bad_then_values = "\n5 G" + std::string(400, ' ') + "02 03 04";
  const std::string only_values = "\n5" + values;
  const struct {
    std::string cut_line;
    testing::buffer_sizes sizes;
  } cases[] = {
      {bad_then_values, {1024, 64}},
      {bad_then_values, {100, 4096}},
      {bad_then_values, testing::default_sizes},
      {only_values, {100, 4096}},
      {only_values, {1024, 65536}},
      {only_values, testing::default_sizes},
      {only_values, {1024, 64}},
      {only_values, {100, 300}},
      {bad_then_values, {1024, 40}},
  };
  for (const auto& [cut_line, sizes] : cases) {
    SCOPED_TRACE(::testing::Message() << "input " << sizes.input << ", output " << sizes.output
                                      << ", cut line of " << cut_line.size() << " characters");
    fill("0 01\n", cut_line);
    const std::string whole_lines(page, page_size - cut_line.size() + 1);
    const testing::conversion_result result = convert(sizes);
    const testing::conversion_result without_the_cut_line = testing::convert_text(whole_lines);
    EXPECT_EQ(result.outcome, conversion_outcome::read_failed);
    ASSERT_FALSE(without_the_cut_line.warnings.empty());
    EXPECT_EQ(result.warnings, without_the_cut_line.warnings);
    EXPECT_EQ(result.bytes, without_the_cut_line.bytes);
  }
}

// The cut line at every offset of a block, and output buffers a little larger
// than the whole lines' bytes: the buffer fills with the cut line's first
// values and goes to the file, so that the line has sent one byte, or a few,
// when the read fails. Those are cut off too.
TEST_F(ListingWithUnreadableTail, CutsOffEvenTheFirstByteOfTheCutLineThatReachedTheFile) {
  std::string values;
  for (int i = 0; i < 300; ++i) values += " 02";
  for (std::size_t shift = 0; shift < block_size; ++shift) {
    const std::string cut_line = "\n5" + std::string(shift, ' ') + values;
    fill("0 01\n", cut_line);
    const std::size_t whole_lines_bytes =
        testing::convert_text(std::string(page, page_size - cut_line.size() + 1)).bytes.size();
    for (std::size_t output = whole_lines_bytes + 1; output <= whole_lines_bytes + block_size;
         ++output) {
      SCOPED_TRACE(::testing::Message()
                   << shift << " more blanks in the cut line, output buffer " << output);
      const testing::conversion_result result = convert({65536, output});
      EXPECT_EQ(result.outcome, conversion_outcome::read_failed);
      ASSERT_EQ(result.bytes.size(), whole_lines_bytes);
    }
  }
}

TEST(ConvertListing, StopsAtTheFirstFailedWrite) {
  // Appended, not added with +: GCC 12 at -O1 warns about the + form (a false
  // -Warray-bounds in std::string).
  std::string listing(100000, '\n');
  listing += "0 01 02 03 04\n5 06\n";
  const int hex_fd = testing::memory_file_with(listing);
  const int binary_fd = testing::open_full_device();
  if (binary_fd < 0) GTEST_SKIP() << "no device that is always full (/dev/full) here";
  unsigned char input_storage[17];
  unsigned char output_storage[3];
  listing_input input{};
  open_listing_input(input, hex_fd, input_storage, 16);
  binary_output output{};
  open_binary_output(output, binary_fd, output_storage, sizeof output_storage);
  conversion_state state = start_conversion();
  static template_tier tier;
  EXPECT_EQ(convert_listing(input, output, state, tier, stderr, best_conversion_path()),
            conversion_outcome::write_failed);
  EXPECT_EQ(state.line_number, 100001u);  // failed on the first line with bytes
  close_file(binary_fd);
  close_file(hex_fd);
}

}  // namespace
}  // namespace vordax32
