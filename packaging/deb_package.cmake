# Run by cpack (CPack's External generator, CPACK_EXTERNAL_PACKAGE_SCRIPT)
# once it has installed the package's files into CPACK_TEMPORARY_DIRECTORY:
# writes usr/share/doc/tarvelo/copyright (the project's, and the notices of
# what the static link took in, from the link map CPACK_TARVELO_MAP:
# notices.cmake), the control file with Built-Using and md5sums, and builds the
# .deb with dpkg-deb. dpkg-deb --root-owner-group owns every entry by root, sorts the
# entries, writes the ar members with fixed modes and takes SOURCE_DATE_EPOCH
# (set by cpack_epoch.cmake) as the time of its members and the upper bound of
# its entries' times; the modes of the files and folders and their times are
# set here, so that the package is the same bytes under any umask, at any hour.
cmake_minimum_required(VERSION 3.25)
foreach(var CPACK_TEMPORARY_DIRECTORY CPACK_TOPLEVEL_DIRECTORY CPACK_TARVELO_DEB_FILE
    CPACK_TARVELO_MAP CPACK_TARVELO_VERSION CPACK_TARVELO_CONTROL)
  if(NOT ${var})
    message(FATAL_ERROR "deb_package.cmake: ${var} is not set (run by cpack)")
  endif()
endforeach()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "deb_package.cmake: SOURCE_DATE_EPOCH is not set (cpack_epoch.cmake sets it)")
endif()
find_program(DPKG_DEB NAMES dpkg-deb REQUIRED NO_CACHE)
find_program(TOUCH NAMES touch REQUIRED NO_CACHE)

set(root "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT EXISTS "${root}/usr/bin/tarvelo")
  message(FATAL_ERROR "deb_package.cmake: cpack staged no usr/bin/tarvelo in ${root}")
endif()
file(REMOVE_RECURSE "${root}/DEBIAN")
include("${CMAKE_CURRENT_LIST_DIR}/notices.cmake")
set(TARVELO_REPOSITORY "${CPACK_TARVELO_REPOSITORY}")
set(CONTACT "${CPACK_TARVELO_CONTACT}")
tarvelo_write_notices("${root}/usr/share/doc/tarvelo/copyright" deb "${CPACK_TARVELO_VERSION}"
  usr/bin/tarvelo "${CPACK_TARVELO_MAP}")
tarvelo_linked_components("${CPACK_TARVELO_MAP}" components)
tarvelo_built_using("${components}" built_using)
file(CHMOD "${root}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

# Modes: folders and programs rwxr-xr-x, other files rw-r--r--. The md5sums
# and Installed-Size (in KiB, each file rounded up, one for each folder, as
# dpkg-gencontrol counts) of the files in name order.
set(exec_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
list(SORT entries)
set(md5sums "")
set(kib 0)
foreach(entry IN LISTS entries)
  set(path "${root}/${entry}")
  if(IS_SYMLINK "${path}")
    message(FATAL_ERROR "deb_package.cmake: ${entry} is a symbolic link, which this script does not pack")
  elseif(IS_DIRECTORY "${path}")
    file(CHMOD "${path}" PERMISSIONS ${exec_mode})
    math(EXPR kib "${kib} + 1")
  else()
    if(entry MATCHES "^usr/bin/")
      file(CHMOD "${path}" PERMISSIONS ${exec_mode})
    else()
      file(CHMOD "${path}" PERMISSIONS ${file_mode})
    endif()
    file(MD5 "${path}" md5)
    string(APPEND md5sums "${md5}  ${entry}\n")
    file(SIZE "${path}" size)
    math(EXPR kib "${kib} + (${size} + 1023) / 1024")
  endif()
endforeach()

if(NOT built_using)
  message(FATAL_ERROR "deb_package.cmake: ${CPACK_TARVELO_MAP} names no linked component")
endif()
# Installed-Size and Built-Using go before the description, the last field.
string(FIND "${CPACK_TARVELO_CONTROL}" "Description:" at)
string(SUBSTRING "${CPACK_TARVELO_CONTROL}" 0 ${at} fields)
string(SUBSTRING "${CPACK_TARVELO_CONTROL}" ${at} -1 description)
file(MAKE_DIRECTORY "${root}/DEBIAN")
file(WRITE "${root}/DEBIAN/control"
  "${fields}Installed-Size: ${kib}\nBuilt-Using: ${built_using}\n${description}")
file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")
file(CHMOD "${root}/DEBIAN" PERMISSIONS ${exec_mode})
file(CHMOD "${root}/DEBIAN/control" "${root}/DEBIAN/md5sums" PERMISSIONS ${file_mode})
file(GLOB_RECURSE all LIST_DIRECTORIES true "${root}/*")
execute_process(COMMAND "${TOUCH}" -h -d "@${epoch}" "${root}" ${all} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "deb_package.cmake: touch failed (${result})")
endif()

set(deb "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_TARVELO_DEB_FILE}")
file(REMOVE "${deb}")
# gzip, as the package always was: its output does not depend on the
# compressor's threads.
execute_process(
  COMMAND "${DPKG_DEB}" --root-owner-group -Zgzip -z9 --build "${root}" "${deb}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb --build failed (${result})")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${deb}")
