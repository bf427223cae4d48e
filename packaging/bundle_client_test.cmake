# Unpacks an MCP bundle with the pinned mcpb tool, validates the manifest it
# holds, and runs e2e/bundle_client.test.mjs on the unpacked folder: the
# manifest's mcp_config resolved for PLATFORM as a host does, the command
# started (through LAUNCHER when one is given, e.g. wine-run) and its tools
# compared with TOOLS_LIST.
#
#   cmake -DTOOL_DIR=<packaging/bundle> -DBUNDLE=<file.mcpb> -DWORK_DIR=<dir>
#         -DPLATFORM=<linux|win32|darwin> -DTOOLS_LIST=<tools_list.json>
#         -DVERSION=<x.y.z> -DE2E_DIR=<e2e> [-DLAUNCHER=<program>]
#         [-DNODE_HINT=<node>] -P bundle_client_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var TOOL_DIR BUNDLE WORK_DIR PLATFORM TOOLS_LIST VERSION E2E_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "bundle_client_test.cmake: -D${var}=... is required")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/unpack_bundle.cmake")

set(ENV{BUNDLE_DIR} "${WORK_DIR}")
set(ENV{BUNDLE_PLATFORM} "${PLATFORM}")
set(ENV{BUNDLE_LAUNCHER} "${LAUNCHER}")
set(ENV{TOOLS_LIST} "${TOOLS_LIST}")
set(ENV{TARVELO_VERSION} "${VERSION}")
execute_process(COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${NODE_HINT}
  -DTEST_FILE=${E2E_DIR}/bundle_client.test.mjs -P ${E2E_DIR}/node_test.cmake
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the bundle client's test of ${BUNDLE} failed")
endif()
