# SPDX-License-Identifier: MIT
# Cross-compiles for arm-linux-gnueabihf with Debian's cross toolchain
# (g++-arm-linux-gnueabihf) and runs the tests under qemu-user (qemu-arm).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(vordax32_target arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
vordax32_use_qemu(qemu-arm)
