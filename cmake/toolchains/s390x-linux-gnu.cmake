# SPDX-License-Identifier: MIT
# Cross-compiles for s390x-linux-gnu with Debian's cross toolchain
# (g++-s390x-linux-gnu) and runs the tests under qemu-user (qemu-s390x).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(vordax32_target s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
vordax32_use_qemu(qemu-s390x)
