# SPDX-License-Identifier: MIT
# Cross-compiles for 32-bit x86 Linux with Debian's cross toolchain
# (g++-i686-linux-gnu). An x86-64 kernel runs the executables itself: the
# cross toolchain's own loader starts them with the target's libraries, so no
# 32-bit library need be installed for this machine. Where the kernel cannot
# run 32-bit programs, qemu-i386 (Debian's qemu-user) runs them instead.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(vordax32_target i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

set(vordax32_loader /usr/${vordax32_target}/lib/ld-linux.so.2)
execute_process(COMMAND ${vordax32_loader} --version RESULT_VARIABLE vordax32_loader_status
                OUTPUT_QUIET ERROR_QUIET)
if(vordax32_loader_status EQUAL 0)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${vordax32_loader} --library-path /usr/${vordax32_target}/lib)
else()
  vordax32_use_qemu(qemu-i386)
endif()
