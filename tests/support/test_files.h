// SPDX-License-Identifier: MIT
// Helpers for tests that need real file descriptors: anonymous in-memory files
// to feed the converter, and a whole conversion run on a string.
#ifndef VORDAX32_TESTS_SUPPORT_TEST_FILES_H_
#define VORDAX32_TESTS_SUPPORT_TEST_FILES_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "driver.h"

#ifndef _WIN32
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <thread>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
// The runtime's descriptors keep from being inherited under another name.
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#endif

namespace vordax32::testing {

// An anonymous file holding `contents`, positioned at its start.
int memory_file_with(std::string_view contents);

// Everything a descriptor's file holds, read from its start.
std::string contents_of(int fd);

// The device that is always full (/dev/full), open for writing; -1 where there
// is none, as on Windows.
int open_full_device();

// A stream that keeps what is written to it, and the text it kept, once closed.
std::FILE* open_capture();
std::string close_capture(std::FILE* stream);

struct buffer_sizes {
  std::size_t input;
  std::size_t output;
};

// The sizes the tool itself uses.
constexpr buffer_sizes default_sizes{input_buffer_size, output_buffer_size};

struct conversion_result {
  conversion_outcome outcome;
  std::string bytes;     // what reached the binary file, its buffer passed on
  std::string warnings;  // everything written to the warnings stream
  conversion_state state;
};

// Converts `listing` as the read loop does, with the given buffer sizes, on
// the given path, from the given state.
conversion_result convert_text(std::string_view listing, buffer_sizes sizes = default_sizes,
                               conversion_path path = best_conversion_path(),
                               const conversion_state& start = start_conversion());

// Runs the read loop on an already open listing descriptor.
conversion_result convert_fd(int hex_fd, buffer_sizes sizes = default_sizes,
                             conversion_path path = best_conversion_path(),
                             const conversion_state& start = start_conversion());

#ifndef _WIN32
// Interrupts the calling thread once, 50 ms on, with a signal whose handler
// does not ask for system calls to be restarted, so that a read or write on a
// pipe that blocks there returns early; 50 ms later runs `unblock` on the
// thread returned, which lets the call complete. Join the thread.
template <typename Unblock>
std::thread interrupt_then(Unblock unblock) {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(SIGUSR1, &action, nullptr);
  const pthread_t blocked = ::pthread_self();
  return std::thread([blocked, unblock] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::pthread_kill(blocked, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    unblock();
  });
}
#endif

// Shows bytes as hex pairs, so a failing comparison is readable.
std::string as_hex(std::string_view bytes);

}  // namespace vordax32::testing

#endif  // VORDAX32_TESTS_SUPPORT_TEST_FILES_H_
