// SPDX-License-Identifier: MIT
// Reading the listing as text: a buffered file descriptor whose data reaches
// the conversion's batches (engine/batch_conversion.h) with its end marked.
//
// What a batch sees of the file: every byte, carriage returns and NUL
// included, unchanged (the conversion gives carriage returns their meaning),
// but for a UTF-8 byte-order mark (EF BB BF) that opens the file, which is no
// part of the listing. A byte 0x1A ends the data: the batch stops there and
// calls end_data_at, and nothing after it is read.
#ifndef VORDAX32_IO_LISTING_INPUT_H_
#define VORDAX32_IO_LISTING_INPUT_H_

#include <cstddef>

namespace vordax32 {

// The bytes of a UTF-8 byte-order mark.
inline constexpr unsigned char byte_order_mark[] = {0xEF, 0xBB, 0xBF};

struct listing_input {
  int fd;
  unsigned char* buffer;  // capacity + 1 bytes: the last one holds the sentinel NUL
  std::size_t capacity;
  bool at_end;  // end of file or 0x1A met: nothing more will arrive
  bool failed;  // a read failed
  // Whether the file's first bytes have been read (and a byte-order mark
  // that opens it dropped); through a buffer smaller than a mark, those
  // bytes, of which the text is delivered from `head_used` on.
  bool head_read;
  unsigned char head[sizeof byte_order_mark];
  std::size_t head_size;
  std::size_t head_used;
};

// A reading position in the buffered text, which ends at `end` (where a NUL
// always stands too). A batch reads whole blocks while one fits
// before `end` and single characters up to it, then refills: to it the text is
// one unbroken run whatever the buffer size.
struct cursor {
  const unsigned char* at;
  const unsigned char* end;
  listing_input* source;
};

// `storage` must hold capacity + 1 bytes (capacity >= 1) and outlive the input.
void open_listing_input(listing_input& input, int fd, unsigned char* storage, std::size_t capacity);

// A cursor before the first character; the first refill fills the buffer.
cursor start_reading(listing_input& input);

// Replaces the consumed buffer with the next data. Returns false at
// the end of the data or after a read error (see listing_input::failed); the
// cursor then rests on a sentinel NUL, which reads as a line end.
bool refill(cursor& c);

// The data ends at the cursor, where a 0x1A stands: the listing ends there, and
// no more of the file is read.
void end_data_at(cursor& c);

}  // namespace vordax32

#endif  // VORDAX32_IO_LISTING_INPUT_H_
