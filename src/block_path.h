// SPDX-License-Identifier: MIT
// The block path of one conversion path: classifies runs of blocks, then
// converts each, a plain block in one go and any other by the mask walk.
// Compiled once for each path: included by path_*.cpp, last, with
// VORDAX32_PATH naming the path's namespace (so it has no include guard).

namespace vordax32::VORDAX32_PATH {

void classify_block(const unsigned char* text, classified_block& out) { classify(text, out); }

const unsigned char* convert_blocks(conversion& cv, const unsigned char* text,
                                    const unsigned char* end) {
  // Blocks are classified a run at a time, then converted: the classifier's
  // loop keeps its constants in registers, and the conversion has the
  // registers to itself.
  constexpr std::size_t run_length = 32;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): each classify fills its block
  std::array<classified_block, run_length> blocks;
  for (;;) {
    const auto whole_blocks = static_cast<std::size_t>(end - text) / block_size;
    const auto rooms = static_cast<std::size_t>(cv.out_end - cv.out) / block_room;
    const std::size_t run = std::min({whole_blocks, rooms, run_length});
    if (run == 0) return text;
    for (std::size_t i = 0; i < run; ++i) classify(text + i * block_size, blocks[i]);
    for (std::size_t i = 0; i < run;) {
      if (is_plain(blocks[i])) {
        i += convert_plain_blocks(cv, text + i * block_size, &blocks[i], run - i);
        if (i == run) break;
      }
      convert_block(cv, text + i * block_size, blocks[i]);
      ++i;
    }
    text += run * block_size;
  }
}

// Declared in path_common.h.
const path_code code{classify_block, convert_blocks};

}  // namespace vordax32::VORDAX32_PATH
