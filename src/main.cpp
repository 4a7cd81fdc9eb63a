#include "driver.h"

#ifdef _WIN32
// Wide arguments carry every name exactly as typed, whatever the code page.
int wmain(int argc, wchar_t** argv) { return vordax32::run_vordax32(argc, argv); }
#else
int main(int argc, char** argv) { return vordax32::run_vordax32(argc, argv); }
#endif
