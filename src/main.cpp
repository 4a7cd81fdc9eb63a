// SPDX-License-Identifier: MIT
#include "cli/driver.h"
#include "compiler.h"

// Which release this is, for `strings vordax32 | grep vordax32`: the banner
// keeps its fixed text, "Version 1.0.", whatever the release.
extern "C" {
VORDAX32_KEPT extern const char vordax32_release[] = "vordax32 " VORDAX32_RELEASE;
}
VORDAX32_KEEP_SYMBOL(vordax32_release)

#ifdef _WIN32
#ifdef __MINGW32__
// No name is special: mingw-w64's start-up code is told not to expand
// wildcards in the arguments, whatever its default.
extern "C" {
int _dowildcard = 0;  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
}
#endif

// Wide arguments carry every name exactly as typed, whatever the code page.
int wmain(int argc, wchar_t** argv) { return vordax32::run_vordax32(argc, argv); }
#else
int main(int argc, char** argv) { return vordax32::run_vordax32(argc, argv); }
#endif
