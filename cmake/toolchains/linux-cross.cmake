# SPDX-License-Identifier: MIT
# Shared by the Linux cross toolchain files, which set vordax32_target to the
# target's triple first: Debian's cross compilers (g++-<triple>), the target's
# libraries under /usr/<triple>, and the program that runs the target's
# executables on this machine for CTest and the command-line tests.
set(CMAKE_C_COMPILER ${vordax32_target}-gcc)
set(CMAKE_CXX_COMPILER ${vordax32_target}-g++)

# Libraries, headers and packages come from the target's tree only, so that a
# GoogleTest installed for this machine is never taken for the target's.
set(CMAKE_FIND_ROOT_PATH /usr/${vordax32_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Runs the target's executables under qemu-user, which finds the target's
# loader and libraries under /usr/<triple>.
macro(vordax32_use_qemu program)
  find_program(VORDAX32_QEMU ${program})
  if(VORDAX32_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VORDAX32_QEMU} -L /usr/${vordax32_target})
  else()
    message(STATUS "${program} not found: install Debian's qemu-user to run the tests")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${program} -L /usr/${vordax32_target})
  endif()
endmacro()
