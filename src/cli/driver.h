// SPDX-License-Identifier: MIT
// The command-line front end: arguments, the two files, the read loop, the
// messages and the exit status.
#ifndef VORDAX32_CLI_DRIVER_H_
#define VORDAX32_CLI_DRIVER_H_

#include <cstddef>
#include <cstdio>

#include "engine/batch_conversion.h"
#include "io/binary_output.h"
#include "io/listing_input.h"
#include "io/platform_io.h"
#include "tier/template_tier.h"

namespace vordax32 {

// The sizes of the buffers the tool reads and writes through.
inline constexpr std::size_t input_buffer_size = std::size_t{64} * 1024;
inline constexpr std::size_t output_buffer_size = std::size_t{64} * 1024;

enum class conversion_outcome {
  completed,     // the whole listing was read
  read_failed,   // reading the listing failed; see listing_input::failed
  write_failed,  // writing the binary file failed; see binary_output::failed
};

// The read loop: converts every line of `input` into `output` on `path`, and
// stops at the end of the listing or at the first read or write error. Lines
// convert straight into the output's buffer, a long line in several batches.
// `state` starts the conversion (start_conversion, or a state of the caller's)
// and lives as long as it; `tier` is started afresh here, so that nothing
// learned of one listing bears on the next. Warnings go to `warnings`.
// Leaves `output` open, with what it buffers not yet flushed.
conversion_outcome convert_listing(listing_input& input, binary_output& output,
                                   conversion_state& state, template_tier& tier,
                                   std::FILE* warnings, conversion_path path);

// The whole program: returns the exit status. The names in `argv` are those
// the user typed, in the platform's own form (see name_char).
int run_vordax32(int argc, name_char** argv);

}  // namespace vordax32

#endif  // VORDAX32_CLI_DRIVER_H_
