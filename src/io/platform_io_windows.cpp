// SPDX-License-Identifier: MIT
// The input/output layer on Windows (built with mingw-w64; written for MSVC
// too, which no build here has tried): the C runtime's file descriptors in
// binary mode, names as UTF-16, and a file's identity by its volume serial
// number and file index.
#ifndef _CRT_SECURE_NO_WARNINGS
// _wopen and friends are what is wanted here, not their _s variants.
#define _CRT_SECURE_NO_WARNINGS  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "io/platform_io.h"

namespace vordax32 {

namespace {

// The C runtime counts in int.
constexpr std::size_t largest_transfer = std::size_t{1} << 30;

// Room for the longest path a file may have, and its NUL.
constexpr DWORD final_path_room = 32768;

// The runtime's handler for invalid parameters: a bad descriptor or stream
// makes the call fail with an error code, which the caller reports or drops,
// instead of ending the process.
void ignore_invalid_parameter(const wchar_t* /*expression*/, const wchar_t* /*function*/,
                              const wchar_t* /*file*/, unsigned int /*line*/,
                              std::uintptr_t /*reserved*/) {}

// The runtime hands out a descriptor's handle as an integer.
HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

bool is_console(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return false;
  DWORD mode = 0;
  return GetConsoleMode(handle_of(fd), &mode) != 0;
}

// The runtime holds descriptors 0 to 2 for the standard streams even when the
// process was started without a standard handle (they then hold -2); should
// one of them be free all the same, the null device takes it (the lowest free
// descriptor), so that neither file can receive the messages.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) continue;
    static_cast<void>(_wopen(L"NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT));
  }
}

// A file's identity: its volume's serial number and its index on the
// volume. The 128-bit index of FileIdInfo (Windows 8 and later) is unique on
// every file system, ReFS included; the older 64-bit one, the fallback, need
// not be there.
struct file_identity {
  ULONGLONG volume;
  unsigned char index[16];
};

bool identify(HANDLE file, file_identity& identity) {
  identity = file_identity{};
  FILE_ID_INFO id_info{};
  if (GetFileInformationByHandleEx(file, FileIdInfo, &id_info, sizeof id_info) != 0) {
    identity.volume = id_info.VolumeSerialNumber;
    static_assert(sizeof identity.index == sizeof id_info.FileId.Identifier);
    std::memcpy(identity.index, id_info.FileId.Identifier, sizeof identity.index);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info) == 0) return false;
  identity.volume = info.dwVolumeSerialNumber;
  const ULONGLONG index = ULONGLONG{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  std::memcpy(identity.index, &index, sizeof index);
  return true;
}

bool is_same_file(const file_identity& a, const file_identity& b) {
  return a.volume == b.volume && std::memcmp(a.index, b.index, sizeof a.index) == 0;
}

// The final path of an open file, as the system resolves it (links, short
// names, the volume's own name), into `path`; false where there is none.
bool final_path_of(HANDLE file, wchar_t (&path)[final_path_room]) {
  const DWORD length = GetFinalPathNameByHandleW(file, path, final_path_room,
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  return length > 0 && length < final_path_room;
}

// Whether the two open files have one final path: one file, whatever names
// they were opened by.
bool have_same_final_path(HANDLE a, HANDLE b) {
  static wchar_t a_path[final_path_room];
  static wchar_t b_path[final_path_room];
  return final_path_of(a, a_path) && final_path_of(b, b_path) && std::wcscmp(a_path, b_path) == 0;
}

// Whether `file`, whose identity is `identity`, is where standard output or
// standard error goes, as a file on a disk: the messages would then be
// written into the bytes, and over them. By identity, and by final path too:
// the identity of an inherited handle may come without its volume's serial
// number, where the path still tells. (Under wine 8 an inherited handle has
// neither, and the file is not refused.)
bool is_where_messages_go(HANDLE file, const file_identity& identity) {
  for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE stream = GetStdHandle(which);
    if (stream == INVALID_HANDLE_VALUE || stream == nullptr ||
        GetFileType(stream) != FILE_TYPE_DISK) {
      continue;
    }
    file_identity stream_identity{};
    if (identify(stream, stream_identity) && is_same_file(identity, stream_identity)) return true;
    if (have_same_final_path(file, stream)) return true;
  }
  return false;
}

// Writes console text (ASCII) through the wide console call, each newline as
// CR LF.
void write_console_text(HANDLE console, const char* text) {
  wchar_t chunk[256];
  DWORD used = 0;
  DWORD written = 0;
  for (; *text != '\0'; ++text) {
    if (used + 2 > sizeof chunk / sizeof chunk[0]) {
      static_cast<void>(WriteConsoleW(console, chunk, used, &written, nullptr));
      used = 0;
    }
    if (*text == '\n') chunk[used++] = L'\r';
    chunk[used++] = static_cast<wchar_t>(static_cast<unsigned char>(*text));
  }
  if (used > 0) static_cast<void>(WriteConsoleW(console, chunk, used, &written, nullptr));
}

bool is_high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Writes a name to a redirected stream as UTF-8, a few characters at a time so
// that no name is too long; a pair of surrogates is never split.
void write_utf8(const wchar_t* name, std::FILE* stream) {
  constexpr int chunk_characters = 128;
  char bytes[chunk_characters * 3 + 4];
  std::size_t left = std::wcslen(name);
  while (left > 0) {
    int count = left > chunk_characters ? chunk_characters : static_cast<int>(left);
    if (count < static_cast<int>(left) && is_high_surrogate(name[count - 1])) --count;
    const int length = WideCharToMultiByte(CP_UTF8, 0, name, count, bytes,
                                           static_cast<int>(sizeof bytes), nullptr, nullptr);
    if (length > 0) {
      static_cast<void>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), stream));
    }
    name += count;
    left -= static_cast<std::size_t>(count);
  }
}

}  // namespace

void prepare_standard_streams(char* buffer, std::size_t size) {
  static_cast<void>(_set_invalid_parameter_handler(ignore_invalid_parameter));
  open_closed_standard_descriptors();
  // Windows has no SIGPIPE: a write to a pipe without a reader just fails.
  // The runtime buffers a redirected standard error; the usage screen is to
  // reach it at once, as on a console.
  static_cast<void>(std::setvbuf(stderr, nullptr, _IONBF, 0));
  if (is_console(stdout)) {
    static_cast<void>(std::setvbuf(stdout, nullptr, _IONBF, 0));
  } else {
    static_cast<void>(std::setvbuf(stdout, buffer, _IOFBF, size));
  }
}

bool have_same_final_path(int a_fd, int b_fd) {
  return have_same_final_path(handle_of(a_fd), handle_of(b_fd));
}

int open_listing(const wchar_t* name) {
  const int fd = _wopen(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return -1;
  struct _stat64 info {};
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFDIR) {
    _close(fd);
    return -1;
  }
  return fd;
}

int open_binary_file(const wchar_t* name, int listing_fd) {
  // Opened without truncation first, so that the listing is refused before it
  // is touched.
  const int fd =
      _wopen(name, _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return -1;
  const HANDLE handle = handle_of(fd);
  bool usable = true;
  // Only files on a disk have an identity; the null device, a console or a
  // pipe may be named for both.
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    const HANDLE listing = handle_of(listing_fd);
    file_identity identity{};
    file_identity listing_identity{};
    usable = identify(handle, identity) && !is_where_messages_go(handle, identity);
    if (usable && GetFileType(listing) == FILE_TYPE_DISK) {
      usable = identify(listing, listing_identity) && !is_same_file(identity, listing_identity);
    }
    // Just opened, the file is at its start: ending it there empties it.
    if (usable) usable = SetEndOfFile(handle) != 0;
  }
  if (!usable) {
    _close(fd);
    return -1;
  }
  return fd;
}

std::ptrdiff_t read_file(int fd, unsigned char* buffer, std::size_t size) {
  if (size > largest_transfer) size = largest_transfer;
  return _read(fd, buffer, static_cast<unsigned int>(size));
}

std::ptrdiff_t write_file(int fd, const unsigned char* bytes, std::size_t size) {
  if (size > largest_transfer) size = largest_transfer;
  return _write(fd, bytes, static_cast<unsigned int>(size));
}

bool close_file(int fd) { return _close(fd) == 0; }

bool truncate_file(int fd, std::uint64_t length) {
  return length <= static_cast<std::uint64_t>(INT64_MAX) &&
         _chsize_s(fd, static_cast<__int64>(length)) == 0;
}

void report_with_name(std::FILE* stream, const char* before, const wchar_t* name,
                      const char* after) {
  if (is_console(stream)) {
    // Straight to the console in UTF-16, whatever its code page: the name
    // shows as typed.
    static_cast<void>(std::fflush(stream));
    const HANDLE console = handle_of(_fileno(stream));
    DWORD written = 0;
    write_console_text(console, before);
    static_cast<void>(
        WriteConsoleW(console, name, static_cast<DWORD>(std::wcslen(name)), &written, nullptr));
    write_console_text(console, after);
    return;
  }
  // Redirected, text mode turns each newline into CR LF; the name goes out
  // as UTF-8.
  static_cast<void>(std::fputs(before, stream));
  write_utf8(name, stream);
  static_cast<void>(std::fputs(after, stream));
}

}  // namespace vordax32
