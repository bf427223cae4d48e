# The launcher of the Linux bundle, taken from the unpacked bundle, run as on
# machines whose `uname -m` prints each name of a table (a `uname` that prints
# it comes first on PATH), with each server/tarvelo-* replaced by a script
# that prints its name and arguments: the launcher must start the binary of
# that processor with the arguments unchanged, or, on a processor the bundle
# has no binary for, start nothing, say so on stderr and exit with 1.
#
#   cmake -DTOOL_DIR=<packaging/bundle> -DBUNDLE=<file.mcpb> -DWORK_DIR=<dir>
#         [-DNODE_HINT=<node>] -P bundle_launcher_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var TOOL_DIR BUNDLE WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "bundle_launcher_test.cmake: -D${var}=... is required")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/unpack_bundle.cmake")

file(READ "${WORK_DIR}/manifest.json" manifest)
string(JSON entry_point GET "${manifest}" server entry_point)
set(launcher "${WORK_DIR}/${entry_point}")
set(script_mode PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(GLOB servers RELATIVE "${WORK_DIR}/server" "${WORK_DIR}/server/tarvelo-*")
list(SORT servers)
if(NOT servers STREQUAL "tarvelo-aarch64;tarvelo-x86_64")
  message(FATAL_ERROR "server/ holds ${servers}, expected tarvelo-aarch64 and tarvelo-x86_64")
endif()
foreach(name IN LISTS servers)
  file(WRITE "${WORK_DIR}/server/${name}" "#!/bin/sh\nprintf '%s|' ${name} \"$@\"\n")
  file(CHMOD "${WORK_DIR}/server/${name}" ${script_mode})
endforeach()
set(machine_dir "${WORK_DIR}-machine")
file(REMOVE_RECURSE "${machine_dir}")
file(MAKE_DIRECTORY "${machine_dir}")

# uname -m → the server started (empty: none, with the message on stderr).
set(cases
  "x86_64=tarvelo-x86_64" "amd64=tarvelo-x86_64" "aarch64=tarvelo-aarch64"
  "arm64=tarvelo-aarch64" "armv7l=" "armv8l=" "i686=" "riscv64=" "s390x=" "ppc64le=")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "=" ";" case "${case}")
  list(GET case 0 machine)
  list(GET case 1 chosen)
  file(WRITE "${machine_dir}/uname" "#!/bin/sh\necho '${machine}'\n")
  file(CHMOD "${machine_dir}/uname" ${script_mode})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${machine_dir}:$ENV{PATH}"
      "${launcher}" --one "two words" ""
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(chosen)
    set(want_out "${chosen}|--one|two words||")
    if(NOT result EQUAL 0 OR NOT out STREQUAL want_out OR NOT err STREQUAL "")
      list(APPEND failures
        "${machine}: exit ${result}, stdout '${out}', stderr '${err}'; expected '${want_out}'")
    endif()
  else()
    set(want_err "tarvelo: this bundle has no server for the processor '${machine}' (only x86_64 and aarch64)\n")
    if(NOT result EQUAL 1 OR NOT out STREQUAL "" OR NOT err STREQUAL want_err)
      list(APPEND failures
        "${machine}: exit ${result}, stdout '${out}', stderr '${err}'; expected exit 1 and '${want_err}'")
    endif()
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "the bundle's launcher:\n  ${failures}")
endif()
list(LENGTH cases count)
message(STATUS "the bundle's launcher chose right for ${count} machines")
