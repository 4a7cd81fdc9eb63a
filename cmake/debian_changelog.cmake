# SPDX-License-Identifier: MIT
# Writes a Debian changelog from CHANGELOG.md, for the package's
# /usr/share/doc/<package>/changelog.gz. Run as a script:
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=name
#         -DMAINTAINER="Name <address>" -P debian_changelog.cmake
# CHANGELOG.md holds "## VERSION (YYYY-MM-DD)" or "## VERSION (YYYY-MM-DD HH:MM)"
# headings (UTC), each followed by "- " items that may continue on indented
# lines. Debian wants every entry later than the one before it, so two
# releases on one day need their times.

foreach(required CHANGELOG OUTPUT PACKAGE MAINTAINER)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "debian_changelog.cmake: ${required} is not set")
  endif()
endforeach()

# The day of the week of a Gregorian date (Zeller's congruence), for the
# RFC 5322 dates that Debian changelogs carry.
function(day_of_week year month day result)
  if(month LESS 3)
    math(EXPR month "${month} + 12")
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR century "${year} / 100")
  math(EXPR in_century "${year} % 100")
  math(EXPR h "(${day} + (13 * (${month} + 1)) / 5 + ${in_century} + ${in_century} / 4 + ${century} / 4 + 5 * ${century}) % 7")
  set(names Sat Sun Mon Tue Wed Thu Fri)
  list(GET names ${h} name)
  set(${result} ${name} PARENT_SCOPE)
endfunction()

set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
file(STRINGS "${CHANGELOG}" lines)
set(text "")
set(entry_open FALSE)
set(item "")

macro(flush_item)
  if(NOT item STREQUAL "")
    string(APPEND text "  * ${item}\n")
    set(item "")
  endif()
endmacro()

macro(close_entry)
  flush_item()
  if(entry_open)
    string(APPEND text "\n -- ${MAINTAINER}  ${entry_date}\n\n")
    set(entry_open FALSE)
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][^ ]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])( [0-9][0-9]:[0-9][0-9])?\\)")
    close_entry()
    set(version ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    math(EXPR month "${CMAKE_MATCH_3}")
    math(EXPR day "${CMAKE_MATCH_4}")
    set(time "00:00")
    if(CMAKE_MATCH_5)
      string(STRIP "${CMAKE_MATCH_5}" time)
    endif()
    day_of_week(${year} ${month} ${day} weekday)
    math(EXPR month_index "${month} - 1")
    list(GET month_names ${month_index} month_name)
    set(entry_date "${weekday}, ${day} ${month_name} ${year} ${time}:00 +0000")
    string(APPEND text "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(entry_open TRUE)
  elseif(entry_open AND line MATCHES "^- (.*)")
    flush_item()
    set(item "${CMAKE_MATCH_1}")
  elseif(entry_open AND NOT item STREQUAL "" AND line MATCHES "^  +(.*)")
    string(APPEND item "\n    ${CMAKE_MATCH_1}")
  endif()
endforeach()
close_entry()
string(REGEX REPLACE "\n\n$" "\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
