// SPDX-License-Identifier: MIT
// Helpers for tests that need real file descriptors: temporary files to feed
// the converter, and a whole conversion run on a string.
#ifndef VORDAX32_TESTS_SUPPORT_TEST_FILES_H_
#define VORDAX32_TESTS_SUPPORT_TEST_FILES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/driver.h"

namespace vordax32::testing {

// A temporary file holding `contents`, positioned at its start, that is
// removed once its descriptor is closed (with close_file).
int memory_file_with(std::string_view contents);

// Everything a descriptor's file holds, read from its start.
std::string contents_of(int fd);

// Where in its file a descriptor stands.
std::uint64_t position_of(int fd);

// A second descriptor of the same open file.
int duplicate(int fd);

// The device that is always full (/dev/full), open for writing; -1 where there
// is none, as on Windows.
int open_full_device();

// Opens a file that does not let itself be written, for a write that fails:
// the null device, for reading only.
int open_read_only_null_device();

struct buffer_sizes {
  std::size_t input;
  std::size_t output;
};

// The sizes the tool itself uses.
constexpr buffer_sizes default_sizes{input_buffer_size, output_buffer_size};

struct conversion_result {
  conversion_outcome outcome;
  std::string bytes;     // what reached the binary file, its buffer flushed
  std::string warnings;  // everything written to the warnings stream
  conversion_state state;
};

// Converts `listing` as the read loop does, with the given buffer sizes, on
// the given path, from the given state, with the template tier `tier` (which
// the test may then look at), or one of the helper's own when `tier` is
// null. The listing, the binary file and the warnings go through
// temporary files that are made once for the whole test program and emptied
// before each use: making a file costs far more than the conversion, under
// wine and emulators above all.
conversion_result convert_text(std::string_view listing, buffer_sizes sizes = default_sizes,
                               conversion_path path = best_conversion_path(),
                               const conversion_state& start = start_conversion(),
                               template_tier* tier = nullptr);

// Runs the read loop on an already open listing descriptor.
conversion_result convert_fd(int hex_fd, buffer_sizes sizes = default_sizes,
                             conversion_path path = best_conversion_path(),
                             const conversion_state& start = start_conversion(),
                             template_tier* tier = nullptr);

// Shows bytes as hex pairs, so a failing comparison is readable.
std::string as_hex(std::string_view bytes);

}  // namespace vordax32::testing

#endif  // VORDAX32_TESTS_SUPPORT_TEST_FILES_H_
