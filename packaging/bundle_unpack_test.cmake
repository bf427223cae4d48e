# Unpacks the MCP bundle with the pinned mcpb tool, validates the manifest it
# holds and runs a session against the server inside it.
#
#   cmake -DTOOL_DIR=<packaging/bundle> -DBUNDLE=<file.mcpb> -DWORK_DIR=<dir>
#         -DVERSION=<x.y.z> [-DNODE_HINT=<node>] -P bundle_unpack_test.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var TOOL_DIR BUNDLE WORK_DIR VERSION)
  if(NOT ${var})
    message(FATAL_ERROR "bundle_unpack_test.cmake: -D${var}=... is required")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/unpack_bundle.cmake")

file(READ "${WORK_DIR}/manifest.json" manifest)
string(JSON entry GET "${manifest}" server entry_point)
string(JSON type GET "${manifest}" server type)
if(NOT type STREQUAL "binary")
  message(FATAL_ERROR "the bundle's server type is '${type}', expected 'binary'")
endif()
execute_process(
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/check_session.sh" "${WORK_DIR}/${entry}" "${VERSION}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the bundle's server failed its session")
endif()
