# SPDX-License-Identifier: MIT
# Cross-compiles for aarch64-linux-gnu with Debian's cross toolchain
# (g++-aarch64-linux-gnu) and runs the tests under qemu-user (qemu-aarch64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(vordax32_target aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
vordax32_use_qemu(qemu-aarch64)
