# Unpacks an MCP bundle with the pinned mcpb tool, validates the manifest it
# holds, and runs e2e/bundle_client.test.mjs on the unpacked folder: the
# manifest's mcp_config resolved for PLATFORM as a host does, the command
# started (through LAUNCHER when one is given, e.g. wine-run) and its tools
# compared with TOOLS_LIST.
#
# With UNAME_M, the bundle is started as on a machine whose `uname -m` prints
# UNAME_M: its launcher asks a `uname` that prints it in place of the
# system's (packaging/launcher_machine.cmake), the server file
# CHOSEN (the one the bundle's launcher must pick there) runs through EMULATOR
# (e.g. qemu-aarch64), and every other server/tarvelo-* is replaced by a
# script that fails, so that a wrong choice cannot pass.
#
#   cmake -DTOOL_DIR=<packaging/bundle> -DBUNDLE=<file.mcpb> -DWORK_DIR=<dir>
#         -DPLATFORM=<linux|win32|darwin> -DTOOLS_LIST=<tools_list.json>
#         -DVERSION=<x.y.z> -DE2E_DIR=<e2e> [-DLAUNCHER=<program>]
#         [-DPLATFORMS=<every platform the manifest names, comma-separated>]
#         [-DUNAME_M=<machine> -DCHOSEN=<tarvelo-machine> -DEMULATOR=<program>]
#         [-DNODE_HINT=<node>] -P bundle_client_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var TOOL_DIR BUNDLE WORK_DIR PLATFORM TOOLS_LIST VERSION E2E_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "bundle_client_test.cmake: -D${var}=... is required")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/unpack_bundle.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/launcher_machine.cmake")

if(UNAME_M)
  set(machine_dir "${WORK_DIR}-machine")
  file(REMOVE_RECURSE "${machine_dir}")
  file(MAKE_DIRECTORY "${machine_dir}")
  set(script_mode PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(WRITE "${machine_dir}/uname" "#!/bin/sh\necho '${UNAME_M}'\n")
  file(CHMOD "${machine_dir}/uname" ${script_mode})
  file(GLOB servers "${WORK_DIR}/server/tarvelo-*")
  set(found_chosen FALSE)
  foreach(server IN LISTS servers)
    get_filename_component(name "${server}" NAME)
    if(name STREQUAL CHOSEN)
      set(found_chosen TRUE)
      file(RENAME "${server}" "${machine_dir}/${name}")
      file(WRITE "${server}" "#!/bin/sh\nexec '${EMULATOR}' '${machine_dir}/${name}' \"$@\"\n")
    else()
      file(WRITE "${server}"
        "#!/bin/sh\necho 'the launcher started ${name} on ${UNAME_M}' >&2\nexit 3\n")
    endif()
    file(CHMOD "${server}" ${script_mode})
  endforeach()
  if(NOT found_chosen)
    message(FATAL_ERROR "${BUNDLE} holds no server/${CHOSEN}")
  endif()
  file(READ "${WORK_DIR}/manifest.json" manifest)
  string(JSON entry_point GET "${manifest}" server entry_point)
  launcher_asks("${WORK_DIR}/${entry_point}" "${machine_dir}/uname")
endif()

set(ENV{BUNDLE_DIR} "${WORK_DIR}")
set(ENV{BUNDLE_PLATFORM} "${PLATFORM}")
set(ENV{BUNDLE_PLATFORMS} "${PLATFORMS}")
set(ENV{BUNDLE_LAUNCHER} "${LAUNCHER}")
set(ENV{TOOLS_LIST} "${TOOLS_LIST}")
set(ENV{TARVELO_VERSION} "${VERSION}")
# The project links the bundle was made with (-DTARVELO_HOMEPAGE=... and the
# rest, as project_links.cmake names them); empty: none.
foreach(link TARVELO_HOMEPAGE TARVELO_REPOSITORY TARVELO_SUPPORT TARVELO_MAINTAINER_ADDRESS)
  set(ENV{${link}} "${${link}}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${NODE_HINT}
  -DTEST_FILE=${E2E_DIR}/bundle_client.test.mjs -P ${E2E_DIR}/node_test.cmake
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the bundle client's test of ${BUNDLE} failed")
endif()
