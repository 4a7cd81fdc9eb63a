# SPDX-License-Identifier: MIT
# Lists the tests that the last ctest run in a build folder skipped, each with
# the reason it gave, as the tests record them in Testing/skipped (one file a
# test; see tests/unit/main.cpp and tests/cli/run_case.sh). CTest runs it
# after the tests, and empties the folder before them (CTestCustom.cmake.in).
#
# Usage: cmake -DBUILD=<build folder> -P tests/skipped_tests.cmake
if(NOT BUILD)
  message(FATAL_ERROR "usage: cmake -DBUILD=<build folder> -P skipped_tests.cmake")
endif()
file(GLOB records "${BUILD}/Testing/skipped/*")
list(LENGTH records count)
if(count EQUAL 0)
  message(STATUS "No test was skipped.")
  return()
endif()
list(SORT records)
if(count EQUAL 1)
  message(STATUS "1 test was skipped, for the reason it gives:")
else()
  message(STATUS "${count} tests were skipped, each for the reason it gives:")
endif()
foreach(record IN LISTS records)
  get_filename_component(name "${record}" NAME)
  file(STRINGS "${record}" reason)
  list(JOIN reason " " reason)
  message(STATUS "  ${name}: ${reason}")
endforeach()
