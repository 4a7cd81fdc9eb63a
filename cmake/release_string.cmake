# SPDX-License-Identifier: MIT
# The release that the executable names, in VORDAX32_RELEASE_STRING: the
# project's version where the source is a release, as at a release's tag or
# in the source archive (which has no .git); in a git checkout between
# releases, the release the commit follows, the commits since its tag and the
# commit, as in 1.3.0+14.g18fdc88. Nothing but the commit (and the tags that
# reach it) goes in, so that two clones of one commit build the same bytes:
# the commit is named by a fixed 7 characters, not by git's abbreviation,
# which grows with the objects a repository holds.
#
# Configuring again follows HEAD: a commit, a checkout or a new tag makes the
# next build configure again, and the executable name its new commit.

set(VORDAX32_RELEASE_STRING "${PROJECT_VERSION}")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" describe --tags --match "v[0-9]*" --long --abbrev=40
                  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                  OUTPUT_VARIABLE vordax32_described OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE vordax32_describe_failed ERROR_QUIET)
  if(NOT vordax32_describe_failed
     AND vordax32_described MATCHES "^v([0-9][^ ]*)-([0-9]+)-g([0-9a-f]+)$")
    set(vordax32_tagged "${CMAKE_MATCH_1}")
    set(vordax32_commits_since "${CMAKE_MATCH_2}")
    string(SUBSTRING "${CMAKE_MATCH_3}" 0 7 vordax32_commit)
    if(NOT vordax32_commits_since EQUAL 0)
      set(VORDAX32_RELEASE_STRING
          "${vordax32_tagged}+${vordax32_commits_since}.g${vordax32_commit}")
    elseif(NOT vordax32_tagged STREQUAL PROJECT_VERSION)
      message(WARNING "HEAD is tagged v${vordax32_tagged}, but the project's version is "
                      "${PROJECT_VERSION}: the executable says ${PROJECT_VERSION}")
    endif()
  else()
    message(STATUS "No release tag reaches HEAD (a shallow clone?): the executable says "
                   "${PROJECT_VERSION}")
  endif()

  # What moves HEAD or adds a tag touches one of these: HEAD's reflog (every
  # commit, checkout and reset), HEAD itself, the tags' folder and the packed
  # references. Only those that exist: a missing one would stop the build.
  foreach(vordax32_git_path logs/HEAD HEAD refs/tags packed-refs)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --path-format=absolute
                            --git-path ${vordax32_git_path}
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE vordax32_git_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(vordax32_git_file AND EXISTS "${vordax32_git_file}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${vordax32_git_file}")
    endif()
  endforeach()
endif()
message(STATUS "The executable names its release as: vordax32 ${VORDAX32_RELEASE_STRING}")
