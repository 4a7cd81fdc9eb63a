// SPDX-License-Identifier: MIT
#include "io/listing_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "io/platform_io.h"
#include "test_files.h"

namespace vordax32 {
namespace {

// Whether a character is left to read, refilling when the buffer is used up,
// and ending the data at a 0x1A, as a batch of the conversion does.
bool more_text(cursor& c) {
  if (c.at == c.end && !refill(c)) return false;
  if (*c.at != 0x1A) return true;
  end_data_at(c);
  return refill(c);
}

// Everything the cursor delivers, refilling through buffers of `capacity`.
std::string delivered(const std::string& raw, std::size_t capacity) {
  const int fd = testing::memory_file_with(raw);
  std::vector<unsigned char> storage(capacity + 1);
  listing_input input{};
  open_listing_input(input, fd, storage.data(), capacity);
  cursor c = start_reading(input);
  std::string text;
  while (more_text(c)) text += static_cast<char>(*c.at++);
  close_file(fd);
  EXPECT_FALSE(input.failed);
  return text;
}

struct translation_case {
  std::string raw;
  std::string delivered;
};

TEST(ListingInput, DeliversEveryByteUpToTheEndOfDataMarkerAtEveryBufferSize) {
  using namespace std::string_literals;
  const translation_case cases[] = {
      {"", ""},
      {"100 01\n", "100 01\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},  // line ends are the conversion's business
      {"a\r\r\r\nb", "a\r\r\r\nb"},
      {"a\x1A"
       "b\n",
       "a"},
      {"\x1A", ""},
      {"a\r\x1A\nb", "a\r"},
      {"a\0b\tc\xFF\x0C\n"s, "a\0b\tc\xFF\x0C\n"s},
  };
  for (const std::size_t capacity : {1, 2, 3, 5, 4096}) {
    for (const translation_case& row : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "capacity " << capacity << ", raw \"" << row.raw << "\"");
      EXPECT_EQ(delivered(row.raw, capacity), row.delivered);
    }
  }
}

// A pipe's two ends, and what it holds that is not read yet.
struct pipe_ends {
  int read;
  int write;
};

bool make_pipe(pipe_ends& ends) {
  int fds[2];
#ifdef _WIN32
  if (_pipe(fds, 65536, _O_BINARY) != 0) return false;
#else
  if (::pipe(fds) != 0) return false;
#endif
  ends = pipe_ends{.read = fds[0], .write = fds[1]};
  return true;
}

std::size_t unread_bytes(int read_fd) {
#ifdef _WIN32
  DWORD available = 0;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(read_fd));  // NOLINT
  return PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) != 0 ? available : 0;
#else
  int available = 0;
  return ::ioctl(read_fd, FIONREAD, &available) == 0 ? static_cast<std::size_t>(available) : 0;
#endif
}

struct piece_case {
  std::string name;
  std::vector<std::string> pieces;  // each written once the input has read the ones before
  std::string delivered;
};

// A listing through a pipe that hands it on in pieces, as a program writes
// it: a byte-order mark is still told by its three bytes whatever pieces it
// comes in, and the reads that wait for them never pass the buffer, however
// much arrives behind the mark (which AddressSanitizer alone would see: the
// buffer is exactly as large as it must be).
TEST(ListingInput, TellsAMarkThatAPipeHandsOnInPiecesWithinTheBuffer) {
  const std::string listing = "00000000 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\n";
  const piece_case cases[] = {
      {"EF, then BB BF and more than a buffer at once", {"\xEF", "\xBB\xBF" + listing}, listing},
      {"EF BB, then BF and more than a buffer", {"\xEF\xBB", "\xBF" + listing}, listing},
      {"EF, then BB, then BF and more than a buffer", {"\xEF", "\xBB", "\xBF" + listing}, listing},
      {"EF, then BB BF, then more than a buffer", {"\xEF", "\xBB\xBF", listing}, listing},
      {"EF, then BB BE and more: no mark",
       {"\xEF", "\xBB\xBE" + listing},
       "\xEF\xBB\xBE" + listing},
      {"EF, then a line: no mark", {"\xEF", listing}, "\xEF" + listing},
  };
  // Buffers that hold a mark, then those too small for one.
  for (const std::size_t capacity : {3, 4, 8, 64, 1, 2}) {
    for (const piece_case& row : cases) {
      SCOPED_TRACE(::testing::Message() << "capacity " << capacity << ", " << row.name);
      pipe_ends ends{};
      ASSERT_TRUE(make_pipe(ends));
      // Each piece once the pipe is empty again: the input has read the ones
      // before, and its next read takes the whole piece, as far as it asks.
      std::thread writer([&row, ends] {
        for (const std::string& piece : row.pieces) {
          while (unread_bytes(ends.read) > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
          if (write_file(ends.write, bytes, piece.size()) !=
              static_cast<std::ptrdiff_t>(piece.size())) {
            ADD_FAILURE() << "the pipe did not take a piece whole";
            break;
          }
        }
        close_file(ends.write);
      });
      std::vector<unsigned char> storage(capacity + 1);
      listing_input input{};
      open_listing_input(input, ends.read, storage.data(), capacity);
      cursor c = start_reading(input);
      std::string text;
      while (more_text(c)) text += static_cast<char>(*c.at++);
      writer.join();
      close_file(ends.read);
      EXPECT_FALSE(input.failed);
      EXPECT_EQ(text, row.delivered);
    }
  }
}

TEST(ListingInput, StopsReadingAtTheEndOfDataMarker) {
  // What follows 0x1A is never read, so a read error behind it goes unseen.
  const int fd = testing::memory_file_with("100 01\n\x1A" + std::string(10000, 'x'));
  unsigned char storage[9];
  listing_input input{};
  open_listing_input(input, fd, storage, 8);
  cursor c = start_reading(input);
  while (more_text(c)) ++c.at;
  EXPECT_TRUE(input.at_end);
  EXPECT_FALSE(refill(c));
  EXPECT_EQ(testing::position_of(fd), 8u);
  close_file(fd);
}

TEST(ListingInput, AFailedReadEndsTheTextAndIsRecorded) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file whose reading fails (/proc/self/mem), which Windows lacks";
#else
  // Reading the process's own memory at address 0 fails with EIO.
  const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /proc/self/mem here, a file whose reading fails";
  unsigned char storage[65];
  listing_input input{};
  open_listing_input(input, fd, storage, 64);
  cursor c = start_reading(input);
  EXPECT_FALSE(more_text(c));
  EXPECT_TRUE(input.failed);
  EXPECT_FALSE(refill(c));  // and it stays ended
  ::close(fd);
#endif
}

// A listing on disk that something else changes after the first buffer of it
// has been read: the input must go on with the file it opened, or end early,
// but never fail or deliver anything the file did not hold.
class ListingChangedWhileRead : public ::testing::Test {
 protected:
  void SetUp() override {
    path =
        std::filesystem::temp_directory_path() /
        ("vordax32-listing-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    for (int i = 0; i < 2000; ++i) original += std::to_string(i) + " 01 02 03\n";
    std::ofstream(path, std::ios::binary) << original;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(other_path(), ignored);
  }

  std::filesystem::path other_path() const { return path.string() + ".other"; }

  // Reads the listing through small buffers, calling `change` once the first
  // buffer has been delivered.
  template <typename Change>
  std::string read_while(Change change) {
    const int fd = open_listing(path.c_str());
    EXPECT_GE(fd, 0);
    unsigned char storage[65];
    listing_input input{};
    open_listing_input(input, fd, storage, 64);
    cursor c = start_reading(input);
    std::string text;
    while (more_text(c)) {
      text += static_cast<char>(*c.at++);
      if (text.size() == 64) change();
    }
    EXPECT_FALSE(input.failed);
    close_file(fd);
    return text;
  }

  std::filesystem::path path;
  std::string original;
};

#ifdef _WIN32
constexpr const char* no_removing_an_open_file =
    "Windows does not let a file that is open be removed, nor another file take its name";
#endif

TEST_F(ListingChangedWhileRead, AVanishedListingIsReadToItsEnd) {
#ifdef _WIN32
  GTEST_SKIP() << no_removing_an_open_file;
#else
  EXPECT_EQ(read_while([this] { std::filesystem::remove(path); }), original);
#endif
}

TEST_F(ListingChangedWhileRead, AReplacedListingIsReadAsItWasOpened) {
#ifdef _WIN32
  GTEST_SKIP() << no_removing_an_open_file;
#else
  std::ofstream(other_path(), std::ios::binary) << "FF EE\n";
  EXPECT_EQ(read_while([this] { std::filesystem::rename(other_path(), path); }), original);
#endif
}

TEST_F(ListingChangedWhileRead, ATruncatedListingEndsEarly) {
  const std::string text = read_while([this] { std::filesystem::resize_file(path, 100); });
  EXPECT_EQ(text, original.substr(0, 100));
}

}  // namespace
}  // namespace vordax32
