#include "text_input.h"

#include <cerrno>
#include <cstring>

#include "platform_io.h"

namespace vordax32 {

namespace {

constexpr unsigned char end_of_data_marker = 0x1A;

// Makes the line ends of `length` freshly read bytes uniform, in place, and
// returns how many bytes remain. Most listings hold no carriage return at all,
// so the byte loop starts only at the first one.
std::size_t translate(text_input& input, std::size_t length) {
  unsigned char* const data = input.buffer;
  if (void* marker = std::memchr(data, end_of_data_marker, length)) {
    length = static_cast<std::size_t>(static_cast<unsigned char*>(marker) - data);
    input.at_end = true;
  }
  unsigned char* from = input.in_carriage_return_run
                            ? data
                            : static_cast<unsigned char*>(std::memchr(data, '\r', length));
  if (from == nullptr) return length;

  unsigned char* to = from;
  bool in_run = input.in_carriage_return_run;
  for (const unsigned char* const stop = data + length; from < stop; ++from) {
    const unsigned char c = *from;
    if (c == '\r') {
      if (!in_run) *to++ = '\n';
      in_run = true;
    } else if (c == '\n' && in_run) {
      in_run = false;  // the newline that closes a run of carriage returns
    } else {
      *to++ = c;
      in_run = false;
    }
  }
  input.in_carriage_return_run = in_run;
  return static_cast<std::size_t>(to - data);
}

}  // namespace

void open_text_input(text_input& input, int fd, unsigned char* storage, std::size_t capacity) {
  input = text_input{fd, storage, capacity, false, false, false, 0};
  storage[0] = '\0';
}

cursor start_reading(text_input& input) {
  input.buffer[0] = '\0';
  return cursor{input.buffer, input.buffer, &input};
}

cursor cursor_over(const unsigned char* text, std::size_t length) {
  return cursor{text, text + length, nullptr};
}

bool refill(cursor& c) {
  text_input* const input = c.source;
  if (input == nullptr) return false;
  while (!input->at_end && !input->failed) {
    const std::ptrdiff_t got = read_file(input->fd, input->buffer, input->capacity);
    if (got < 0) {
      input->failed = true;
      input->read_error = errno;
    } else if (got == 0) {
      input->at_end = true;
    } else {
      const std::size_t length = translate(*input, static_cast<std::size_t>(got));
      if (length == 0) continue;  // only carriage returns that continued a run
      input->buffer[length] = '\0';
      c.at = input->buffer;
      c.end = input->buffer + length;
      return true;
    }
  }
  input->buffer[0] = '\0';
  c.at = c.end = input->buffer;
  return false;
}

}  // namespace vordax32
