# SPDX-License-Identifier: MIT
# Run by CPack (CPACK_POST_BUILD_SCRIPTS) on the packages it has made: the
# members of a Debian package's ar archive (debian-binary, control.tar.gz,
# data.tar.gz) carry the modes of the files CPack made them from, which the
# builder's umask decided; each is set to 100644, as dpkg-deb writes it.
#
# An ar archive is "!<arch>\n" and its members, each a 60-byte header, its
# data and a pad byte when the data's length is odd; the header holds the
# mode, in octal, at bytes 40 to 47, and the data's length at 48 to 57.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  set(header 8)
  while(header LESS package_size)
    file(READ "${package}" size_field OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${size_field}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${header}")
    endif()
    math(EXPR mode_at "${header} + 40")
    execute_process(
      COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=\"$2\" conv=notrunc 2>/dev/null"
              sh "${package}" ${mode_at}
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: could not set the mode of the member at byte ${header}")
    endif()
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
