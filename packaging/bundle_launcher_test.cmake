# The launcher of the Linux bundle, taken from the unpacked bundle, with each
# server/tarvelo-* replaced by a script that prints its name and arguments:
#  - as it is, with no PATH at all, it must start the binary of this machine's
#    processor (it asks the system's uname, not one found on PATH);
#  - asking a uname that prints each name of a table, it must start the binary
#    of that processor with the arguments unchanged, or, on a processor the
#    bundle has no binary for, start nothing, say so on stderr and exit with 1;
#  - where the system keeps no uname, it asks the one on PATH, and with none
#    there either it says that it cannot tell the processor (never an empty
#    name) and exits with 1.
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
include("${CMAKE_CURRENT_LIST_DIR}/launcher_machine.cmake")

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

set(failures "")
# The launcher is started with --one "two words" "", which its server must get.
set(arguments_out "|--one|two words||")

# Runs `launcher` with `path` as PATH and checks that it started `chosen`, or,
# where `chosen` is empty, that it started nothing and said `message`.
function(expect what launcher path chosen message)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${path}" "${launcher}" --one "two words" ""
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(chosen)
    set(want_out "${chosen}${arguments_out}")
    if(NOT result EQUAL 0 OR NOT out STREQUAL want_out OR NOT err STREQUAL "")
      set(failures "${failures};${what}: exit ${result}, stdout '${out}', stderr '${err}'; expected '${want_out}'"
        PARENT_SCOPE)
    endif()
  elseif(NOT result EQUAL 1 OR NOT out STREQUAL "" OR NOT err STREQUAL "${message}\n")
    set(failures "${failures};${what}: exit ${result}, stdout '${out}', stderr '${err}'; expected exit 1 and '${message}'"
      PARENT_SCOPE)
  endif()
endfunction()

# The launcher as it is, with no PATH: this machine's binary.
if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
  set(own tarvelo-x86_64)
elseif(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(own tarvelo-aarch64)
endif()
if(own)
  expect("no PATH" "${launcher}" "/nonexistent" "${own}" "")
endif()

# Variants of the launcher beside it (it finds the servers beside itself).
file(READ "${launcher}" launcher_text)
function(variant name uname result)
  set(file "${WORK_DIR}/server/launcher-${name}")
  file(WRITE "${file}" "${launcher_text}")
  file(CHMOD "${file}" ${script_mode})
  launcher_asks("${file}" "${uname}")
  set(${result} "${file}" PARENT_SCOPE)
endfunction()

# uname -m → the server started (empty: none, with the message on stderr).
set(cases
  "x86_64=tarvelo-x86_64" "amd64=tarvelo-x86_64" "aarch64=tarvelo-aarch64"
  "arm64=tarvelo-aarch64" "armv7l=" "armv8l=" "i686=" "riscv64=" "s390x=" "ppc64le=")
variant(table "${machine_dir}/uname" as_machine)
foreach(case IN LISTS cases)
  string(REPLACE "=" ";" case "${case}")
  list(GET case 0 machine)
  list(GET case 1 chosen)
  file(WRITE "${machine_dir}/uname" "#!/bin/sh\necho '${machine}'\n")
  file(CHMOD "${machine_dir}/uname" ${script_mode})
  expect("${machine}" "${as_machine}" "$ENV{PATH}" "${chosen}"
    "tarvelo: this bundle has no server for the processor '${machine}' (only x86_64 and aarch64)")
endforeach()

# No uname where the system keeps one: the one on PATH, else none at all.
set(nowhere "/nonexistent/no-such-uname")
variant(nowhere "${nowhere}" no_uname)
file(WRITE "${machine_dir}/uname" "#!/bin/sh\necho aarch64\n")
file(CHMOD "${machine_dir}/uname" ${script_mode})
expect("uname on PATH only" "${no_uname}" "${machine_dir}" tarvelo-aarch64 "")
expect("no uname anywhere" "${no_uname}" "/nonexistent" ""
  "tarvelo: cannot tell this machine's processor: no uname in ${nowhere} or on PATH")

if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "the bundle's launcher:\n  ${failures}")
endif()
list(LENGTH cases count)
message(STATUS "the bundle's launcher chose right for ${count} machines")
