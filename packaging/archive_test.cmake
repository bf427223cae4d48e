# Unpacks a release archive (.tar.gz or .zip) into a scratch folder, checks
# that it holds one folder named as the archive with exactly the EXPECTED
# files, and drives the server inside with the SDK client's whole test
# (e2e/sdk_client.test.mjs), through LAUNCHER when one is given (wine-run for
# tarvelo.exe, whose PE header is checked as well).
#
#   cmake -DARCHIVE=<file> -DWORK_DIR=<dir> -DVERSION=<x.y.z> -DE2E_DIR=<e2e>
#         -DTOOLS_LIST=<tools_list.json> -DEXPECTED=<file;...> -DSERVER=<name>
#         [-DLAUNCHER=<program>]
#         [-DNODE_HINT=<node>] -P archive_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var ARCHIVE WORK_DIR VERSION E2E_DIR TOOLS_LIST EXPECTED SERVER)
  if(NOT ${var})
    message(FATAL_ERROR "archive_test.cmake: -D${var}=... is required")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ARCHIVE}"
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "unpacking ${ARCHIVE} failed (${result})")
endif()

get_filename_component(name "${ARCHIVE}" NAME)
string(REGEX REPLACE "\\.(tar\\.gz|zip)$" "" folder "${name}")
file(GLOB_RECURSE found RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
list(SORT found)
list(TRANSFORM EXPECTED PREPEND "${folder}/" OUTPUT_VARIABLE wanted)
if(NOT found STREQUAL wanted)
  message(FATAL_ERROR "${name} holds\n  ${found}\nexpected\n  ${wanted}")
endif()

set(server "${WORK_DIR}/${folder}/${SERVER}")
execute_process(COMMAND test -x "${server}" RESULT_VARIABLE not_executable)
if(not_executable)
  message(FATAL_ERROR "${server} is not executable once unpacked")
endif()
if(SERVER MATCHES "\\.exe$")
  execute_process(COMMAND ${CMAKE_COMMAND} -DFILE=${server}
    -P ${CMAKE_CURRENT_LIST_DIR}/pe_machine_test.cmake RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the PE check of ${server} failed")
  endif()
endif()
if(LAUNCHER)
  set(binary "${WORK_DIR}/launch-server")
  file(WRITE "${binary}" "#!/bin/sh\nexec '${LAUNCHER}' '${server}' \"$@\"\n")
  file(CHMOD "${binary}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
else()
  set(binary "${server}")
endif()

set(ENV{TARVELO_BINARY} "${binary}")
set(ENV{TARVELO_VERSION} "${VERSION}")
set(ENV{TARVELO_TOOLS_LIST} "${TOOLS_LIST}")
execute_process(COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${NODE_HINT}
  -DTEST_FILE=${E2E_DIR}/sdk_client.test.mjs -P ${E2E_DIR}/node_test.cmake
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the SDK client's test of ${name} failed")
endif()
