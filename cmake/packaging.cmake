# SPDX-License-Identifier: MIT
# Installation and packages: the tool, its manual page, the user documentation,
# the licence and the changelog, as a Debian package and a tarball; and the
# source archive, of exactly the files git tracks.
#
# Packages are reproducible, whoever builds them, wherever and whenever:
# every file time is SOURCE_DATE_EPOCH, which defaults to the date of the
# last commit, or without git to that of the newest CHANGELOG.md entry; every
# compressed file is made with gzip -n; and every mode is set, whatever the
# builder's umask.

include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(VORDAX32_MAINTAINER "vordax32 developers <vordax32@example.org>"
    CACHE STRING "The packages' maintainer field")

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE vordax32_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
  endif()
    if(NOT vordax32_commit_time MATCHES "^[0-9]+$")
    # No git (a source archive, a distribution's source package): the newest
    # release's date, the first heading of CHANGELOG.md, at its time in UTC.
    file(STRINGS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" vordax32_release_heading
         REGEX "^## [0-9][^ ]* \\([0-9]+-[0-9]+-[0-9]+( [0-9]+:[0-9]+)?\\)" LIMIT_COUNT 1)
    if(NOT vordax32_release_heading MATCHES "\\(([0-9]+)-([0-9]+)-([0-9]+)( ([0-9]+):([0-9]+))?\\)")
      message(FATAL_ERROR "No git history and no dated release in CHANGELOG.md: set "
                          "SOURCE_DATE_EPOCH to the time the packages' files are to carry")
    endif()
    # Days since 1970 of a Gregorian date (days_from_civil, H. Hinnant).
    set(y ${CMAKE_MATCH_1})
    math(EXPR m "${CMAKE_MATCH_2}")
    math(EXPR d "${CMAKE_MATCH_3}")
    set(hours 0)
    set(minutes 0)
    if(CMAKE_MATCH_4)
      math(EXPR hours "${CMAKE_MATCH_5}")
      math(EXPR minutes "${CMAKE_MATCH_6}")
    endif()
    if(m LESS_EQUAL 2)
      math(EXPR y "${y} - 1")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR year_of_era "${y} - ${era} * 400")
    if(m GREATER 2)
      math(EXPR month_from_march "${m} - 3")
    else()
      math(EXPR month_from_march "${m} + 9")
    endif()
    math(EXPR day_of_year "(153 * ${month_from_march} + 2) / 5 + ${d} - 1")
    math(EXPR day_of_era
         "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
    math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
    math(EXPR vordax32_commit_time "${days} * 86400 + ${hours} * 3600 + ${minutes} * 60")
  endif()
  set(VORDAX32_SOURCE_DATE_EPOCH "${vordax32_commit_time}")
else()
  set(VORDAX32_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()

# Compresses a file as Debian does: gzip -9, with no name or time inside.
function(vordax32_gzip input output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${input} ${output}
    DEPENDS ${input}
    VERBATIM)
endfunction()

# On Windows everything stands side by side in one folder, as a ZIP holds it.
if(WIN32)
  install(TARGETS vordax32 RUNTIME DESTINATION .)
else()
  install(TARGETS vordax32 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(vordax32_built_docs "")
if(NOT WIN32)
  configure_file(doc/vordax32.1.in vordax32.1 @ONLY)  # the version comes from project()
  set(vordax32_manual ${CMAKE_CURRENT_BINARY_DIR}/vordax32.1.gz)
  vordax32_gzip(${CMAKE_CURRENT_BINARY_DIR}/vordax32.1 ${vordax32_manual})
  install(FILES ${vordax32_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The Debian changelog, made from CHANGELOG.md.
  set(vordax32_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
  add_custom_command(
    OUTPUT ${vordax32_changelog}
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
            -DOUTPUT=${vordax32_changelog} -DPACKAGE=vordax32
            "-DMAINTAINER=${VORDAX32_MAINTAINER}"
            -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
    VERBATIM)
  vordax32_gzip(${vordax32_changelog} ${vordax32_changelog}.gz)
  # The Debian package alone holds Debian's changelog and lintian overrides,
  # in place of CHANGELOG.md (see cpack_project_config.cmake.in).
  install(FILES ${vordax32_changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian
          EXCLUDE_FROM_ALL)
  install(FILES doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME vordax32 COMPONENT debian EXCLUDE_FROM_ALL)

  # The user documentation, compressed as Debian does past 4 KiB.
  vordax32_gzip(${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_BINARY_DIR}/README.md.gz)
  vordax32_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_BINARY_DIR}/CHANGELOG.md.gz)
  add_custom_target(vordax32_docs ALL
    DEPENDS ${vordax32_manual} ${vordax32_changelog}.gz ${CMAKE_CURRENT_BINARY_DIR}/README.md.gz
            ${CMAKE_CURRENT_BINARY_DIR}/CHANGELOG.md.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/CHANGELOG.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT plain)
  # The licence, in Debian's machine-readable copyright format.
  install(FILES doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES README.md CHANGELOG.md LICENSE DESTINATION .)
endif()

# The release binary carries no compiler identification or notes that nothing
# reads (strip keeps them); removed as Debian's packaging tools do.
if(CMAKE_OBJCOPY AND NOT WIN32 AND NOT APPLE)
  install(CODE "
    set(binary \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vordax32\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                            \"\${binary}\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"could not remove the unneeded sections of \${binary}\")
    endif()")
endif()

set(CPACK_PACKAGE_NAME vordax32)
set(CPACK_PACKAGE_VENDOR "vordax32 developers")
set(CPACK_PACKAGE_CONTACT "${VORDAX32_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian shows the description as it stands: short lines, paragraphs kept.
set(CPACK_PACKAGE_DESCRIPTION "vordax32 reads a plain-text hex listing, each line an address
followed by byte values in uppercase hexadecimal, and writes the raw bytes
to a binary file. Addresses are checked against the running count of bytes
and mismatches reported by line number; bad values are reported and
skipped. It streams listings of any size in a few MiB of memory.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
if(WIN32)
  set(CPACK_GENERATOR ZIP)  # vordax32.exe, needing no DLL, with its documents
else()
  set(CPACK_GENERATOR "DEB;TGZ")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Debian package is one package of the components it takes (see
# cpack_project_config.cmake.in); the tarball holds what `cmake --install`
# installs.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/cpack_directory_modes.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/cpack_deb_member_modes.cmake")
# The source archive is the source_archive target's: CPack's would take in
# the build folders too.
set(CPACK_SOURCE_GENERATOR "")
configure_file(cmake/cpack_project_config.cmake.in cpack_project_config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/cpack_project_config.cmake")
include(CPack)

# The source archive: exactly the files that git tracks at HEAD, each with the
# commit's time and a standard mode, gzip'd without a name or a time, in
# build/packages/vordax32-VERSION.tar.gz.
find_package(Git QUIET)
set(vordax32_source_archive
    "${PROJECT_SOURCE_DIR}/build/packages/${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz")
add_custom_target(source_archive
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_SOURCE_DIR}/build/packages"
  COMMAND sh "${PROJECT_SOURCE_DIR}/cmake/source_archive.sh" "${GIT_EXECUTABLE}"
          "${PROJECT_SOURCE_DIR}" "${PROJECT_NAME}-${PROJECT_VERSION}" "${vordax32_source_archive}"
  COMMENT "Making ${vordax32_source_archive} from git's HEAD"
  VERBATIM)
