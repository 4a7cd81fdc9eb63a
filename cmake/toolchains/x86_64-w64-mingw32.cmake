# SPDX-License-Identifier: MIT
# Windows x64 with Debian's mingw-w64 (the POSIX-threads compilers, which
# std::thread in GoogleTest needs). The tests run under wine when it is
# installed: set WINEPREFIX to keep its state out of your home folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(vordax32_triple x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${vordax32_triple}-gcc-posix ${vordax32_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${vordax32_triple}-g++-posix ${vordax32_triple}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${vordax32_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${vordax32_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(vordax32_wine NAMES wine64 wine PATHS /usr/lib/wine)
if(vordax32_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEDEBUG=-all ${vordax32_wine})
endif()
