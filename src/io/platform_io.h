// SPDX-License-Identifier: MIT
// What the tool needs from the operating system, and nothing else: the
// standard streams set up, the two files opened, read, written and closed,
// and file names shown back as typed. Every difference between platforms
// lives behind these functions (platform_io_posix.cpp,
// platform_io_windows.cpp); files are open file descriptors of the C runtime
// everywhere.
#ifndef VORDAX32_IO_PLATFORM_IO_H_
#define VORDAX32_IO_PLATFORM_IO_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vordax32 {

#ifdef _WIN32
using name_char = wchar_t;  // names arrive as UTF-16, as typed
#else
using name_char = char;  // names are bytes, opened unchanged
#endif

// Run once at start, before anything is opened or printed:
//   - on Windows, a standard descriptor (input, output, error) that is
//     closed is opened on the null device, so that neither file can take its
//     place and receive the messages (on POSIX systems it stays closed, and
//     open_listing and open_binary_file place their files above it);
//   - a standard stream that goes away (a pipe whose reader has exited), and
//     a file that reaches the process's size limit, make writes to them fail
//     instead of ending the process;
//   - standard output is unbuffered on a terminal, so that every message shows
//     at once, and otherwise fully buffered in `buffer` (`size` bytes, living
//     as long as the process), so that a listing with a warning on every
//     line is not slowed by them.
void prepare_standard_streams(char* buffer, std::size_t size);

// Opens the listing for reading raw bytes. Returns -1 when it cannot be
// opened, and for a directory, which could only fail to read. Neither file
// is ever on a standard descriptor.
int open_listing(const name_char* name);

// Opens the binary file for writing raw bytes, creating it or emptying it.
// Returns -1 when it cannot be opened, when it is the listing itself under
// any name (a link, another path, the same pipe), and when it is the file
// that standard output or standard error goes to; nothing has then been
// emptied. A character device such as the null device may be both.
int open_binary_file(const name_char* name, int listing_fd);

#ifdef _WIN32
// Whether the two open files have one final path (links, short names and the
// volume's own name resolved): how open_binary_file tells the file that
// standard output or error goes to where its handle comes without its
// identity (only files on a disk are compared so).
bool have_same_final_path(int a_fd, int b_fd);
#endif

// Reads at most `size` bytes, retrying an interrupted call. Returns the number
// read, 0 at the end of the file, or -1 with errno set.
std::ptrdiff_t read_file(int fd, unsigned char* buffer, std::size_t size);

// Writes at most `size` bytes, retrying an interrupted call. Returns the number
// written (at least 1 when `size` is not 0), 0 when nothing could be written
// for want of room, or -1 with errno set.
std::ptrdiff_t write_file(int fd, const unsigned char* bytes, std::size_t size);

// Closes the file. Returns false, with errno set, when closing reported an
// error (on some file systems the first report of a delayed write error).
bool close_file(int fd);

// Cuts the file short at `length` bytes. Returns false when it cannot be,
// as a pipe cannot.
bool truncate_file(int fd, std::uint64_t length);

// Writes `before`, the name as the user typed it, then `after` to standard
// output or standard error. A message that cannot be written is dropped.
void report_with_name(std::FILE* stream, const char* before, const name_char* name,
                      const char* after);

}  // namespace vordax32

#endif  // VORDAX32_IO_PLATFORM_IO_H_
