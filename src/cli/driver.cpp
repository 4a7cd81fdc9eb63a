// SPDX-License-Identifier: MIT
#include "cli/driver.h"

#include <algorithm>
#include <cinttypes>

namespace vordax32 {

namespace {

constexpr std::size_t kibibyte = 1024;
constexpr std::size_t minimum_batch_size = 4 * kibibyte;
constexpr std::size_t message_buffer_size = 64 * kibibyte;

constexpr int status_success = 0;
constexpr int status_failure = 1;

constexpr const char* usage_screen[] = {
    "\nUse: VORDAX32 hex_file binary_file\n",
    "\nWhere:",
    "\n   hex_file    = Filename of ASCII hex file.",
    "\n   binary_file = Filename of newly created binary file.\n",
    "\nNewly created binary file will overwrite any previously exiting",
    "\nfile, so be careful.\n",
    "\nThe hex file is made up of ASCII hex with the following format:\n",
    "\n   addr bb bb bb bb bb bb bb bb ...\n",
    "\nWhere:",
    "\n   addr = Address of current line of hex bytes.",
    "\n   bb   = Any number of bytes, seperated by any number of spaces.\n",
    "\nThe number of bytes read will be counted and compared with the 'addr'",
    "\nvalues. If a mismatch occurs, a warning will be generated, this could indicate",
    "\nmissing or extra data.\n",
};

// A message that cannot be written has nowhere else to go; the exit status
// tells of the conversion, not of standard output.
void report(const char* text, std::FILE* stream) { static_cast<void>(std::fputs(text, stream)); }

int report_write_error(const name_char* binary_file) {
  report_with_name(stdout, "\nError: Unable to write to file \"", binary_file, "\".\n");
  return status_failure;
}

int report_read_error(const name_char* hex_file) {
  report_with_name(stdout, "\nError: Unable to read hex file \"", hex_file, "\".\n");
  return status_failure;
}

}  // namespace

conversion_outcome convert_listing(listing_input& input, binary_output& output,
                                   conversion_state& state, template_tier& tier,
                                   std::FILE* warnings, conversion_path path) {
  // Below this much free room the buffer is flushed before the next batch,
  // so that the text is not cut into needlessly small batches.
  const std::size_t batch_minimum = std::min(minimum_batch_size, output.capacity);
  start_template_tier(tier);
  cursor c = start_reading(input);
  for (;;) {
    const output_room room = reserve_room(output, batch_minimum);
    if (output.failed) return conversion_outcome::write_failed;
    const converted_batch batch = convert_batch(
        path, c, state, tier, value_buffer{.bytes = room.bytes, .capacity = room.size}, warnings);
    if (input.failed) {
      // The line that the failure cut short is dropped: its bytes are the last
      // ones placed in this batch. Those of its earlier batches, when it spans
      // several, are in the file already: a batch ends inside a line only when
      // its room runs short, and the next reserve_room flushes it. A file is
      // cut short where the line began; a pipe keeps what it was sent.
      const auto in_batch =
          static_cast<std::size_t>(std::min<std::uint64_t>(batch.cut_line_bytes, batch.byte_count));
      commit_room(output, batch.byte_count - in_batch);
      const std::uint64_t sent = batch.cut_line_bytes - in_batch;
      if (sent > 0) static_cast<void>(cut_binary_output(output, output.written - sent));
      return conversion_outcome::read_failed;
    }
    commit_room(output, batch.byte_count);
    if (batch.listing_ended) return conversion_outcome::completed;
  }
}

int run_vordax32(int argc, name_char** argv) {
  static char message_buffer[message_buffer_size];
  prepare_standard_streams(message_buffer, sizeof message_buffer);
  report("\nVordax Conversion Utility (32 bit).  Version 1.0.", stdout);
  report("\nConverts an ASCII hex listing into a binary file.\n", stdout);

  if (argc < 3) {
    for (const char* text : usage_screen) report(text, stderr);
    return status_success;
  }
  const name_char* const hex_file = argv[1];
  const name_char* const binary_file = argv[2];

  const int hex_fd = open_listing(hex_file);
  if (hex_fd < 0) {
    report_with_name(stdout, "\nError: Unable to open hex file \"", hex_file, "\".\n");
    return status_failure;
  }
  const int binary_fd = open_binary_file(binary_file, hex_fd);
  if (binary_fd < 0) {
    report_with_name(stdout, "\nError: Unable to open binary file \"", binary_file, "\".\n");
    return status_failure;
  }

  static unsigned char input_storage[input_buffer_size + 1];
  static unsigned char output_storage[output_buffer_size];
  listing_input input{};
  open_listing_input(input, hex_fd, input_storage, input_buffer_size);
  binary_output output{};
  open_binary_output(output, binary_fd, output_storage, output_buffer_size);
  conversion_state state = start_conversion();
  static template_tier tier;

  switch (convert_listing(input, output, state, tier, stdout, best_conversion_path())) {
    case conversion_outcome::write_failed:
      return report_write_error(binary_file);
    case conversion_outcome::read_failed:
      // Keep what was converted before the failure, as after a write error;
      // should that fail too, the read error is still the one to report.
      static_cast<void>(close_binary_output(output));
      return report_read_error(hex_file);
    case conversion_outcome::completed:
      break;
  }

  // A listing that was read to its end lost nothing if closing it fails.
  static_cast<void>(close_file(hex_fd));
  if (!close_binary_output(output)) return report_write_error(binary_file);
  // Formatted first and then written whole: some runtimes (mingw-w64's) print
  // an unbuffered stream one character at a time.
  char completion[96];
  static_cast<void>(std::snprintf(
      completion, sizeof completion,
      "\nConversion Complete.  Number of bytes converted: %" PRIu64 "\n", state.bytes_converted));
  report(completion, stdout);
  return status_success;
}

}  // namespace vordax32
