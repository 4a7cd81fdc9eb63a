# SPDX-License-Identifier: MIT
# The hardening that distributions build with, on by default for optimised
# builds: stack protector, stack clash protection, FORTIFY_SOURCE, control-flow
# protection on x86-64, a position-independent executable and read-only
# relocations with immediate binding.
#
# A packager's own flags win: a flag family that CMAKE_CXX_FLAGS (or, for the
# linker flags, CMAKE_EXE_LINKER_FLAGS) already sets is left to them, and
# VORDAX32_HARDENING=OFF leaves all of it to them. Sanitizer builds get none of
# it, since the sanitizers bring their own checks.
#
# Defines the interface target vordax32_hardening.

option(VORDAX32_HARDENING "Build with the usual distribution hardening flags" ON)

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

add_library(vordax32_hardening INTERFACE)

set(vordax32_packager_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_RELEASE}")
if(VORDAX32_HARDENING AND NOT vordax32_packager_flags MATCHES "-fsanitize")
  check_pie_supported(OUTPUT_VARIABLE vordax32_pie_output LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  # Compiler flags, each with the pattern that tells a packager has set it.
  set(vordax32_hardening_flags
      "-fstack-protector-strong|-fstack-protector|-fno-stack-protector"
      "-fstack-clash-protection|-fstack-clash-protection|-fno-stack-clash-protection"
      "-fcf-protection|-fcf-protection|-fcf-protection=none")
  foreach(entry IN LISTS vordax32_hardening_flags)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 flag)
    list(SUBLIST parts 1 -1 patterns)
    set(already_set FALSE)
    foreach(pattern IN LISTS patterns)
      string(FIND " ${vordax32_packager_flags} " "${pattern}" at)
      if(NOT at EQUAL -1)
        set(already_set TRUE)
      endif()
    endforeach()
    if(flag STREQUAL "-fcf-protection" AND NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "vordax32_has${flag}" supported)
    if(NOT already_set)
      check_cxx_compiler_flag(${flag} ${supported})
      if(${supported})
        # Also when linking: with link-time optimisation, code is made there.
        target_compile_options(vordax32_hardening INTERFACE ${flag})
        target_link_options(vordax32_hardening INTERFACE ${flag})
      endif()
    endif()
  endforeach()

  # FORTIFY_SOURCE works only with optimisation.
  if(NOT vordax32_packager_flags MATCHES "_FORTIFY_SOURCE" AND NOT WIN32)
    target_compile_options(vordax32_hardening INTERFACE
                           $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  endif()

  if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "-z,?(relro|now)")
    check_linker_flag(CXX "LINKER:-z,relro,-z,now" vordax32_has_relro_now)
    if(vordax32_has_relro_now)
      target_link_options(vordax32_hardening INTERFACE "LINKER:-z,relro,-z,now")
    endif()
  endif()
endif()
