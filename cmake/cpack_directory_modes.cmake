# SPDX-License-Identifier: MIT
# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the files it is about to pack:
# every directory gets the standard mode, 755, which the builder's umask
# would otherwise decide. (The files' modes are install()'s, set already.)
file(GLOB_RECURSE vordax32_staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN ITEMS "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" LISTS vordax32_staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
