# Lays out the MCP bundle and packs it with the mcpb tool pinned in
# bundle/package-lock.json (installed there beforehand by npm_ci.cmake).
#
#   cmake -DTOOL_DIR=<packaging/bundle> -DSTAGE=<dir> -DSERVER=<tarvelo>
#         -DMANIFEST=<manifest.json> -DLICENSE_FILE=<LICENSE> -DOUTPUT=<file.mcpb>
#         [-DSTRIP=<strip>] [-DNODE_HINT=<node>] -P pack_bundle.cmake
#
# The staged folder holds manifest.json, LICENSE and server/tarvelo (stripped
# when STRIP names the strip tool); `mcpb
# validate` checks the manifest and `mcpb pack` writes OUTPUT. Any failure
# stops the script with the tool's own output above it.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/find_node.cmake")

foreach(var TOOL_DIR STAGE SERVER MANIFEST LICENSE_FILE OUTPUT)
  if(NOT ${var})
    message(FATAL_ERROR "pack_bundle.cmake: -D${var}=... is required")
  endif()
endforeach()
tarvelo_find_node()
set(mcpb "${TOOL_DIR}/node_modules/@anthropic-ai/mcpb/dist/cli/cli.js")

file(REMOVE_RECURSE "${STAGE}")
file(REMOVE "${OUTPUT}")
file(MAKE_DIRECTORY "${STAGE}/server")
file(COPY_FILE "${MANIFEST}" "${STAGE}/manifest.json")
file(COPY_FILE "${LICENSE_FILE}" "${STAGE}/LICENSE")
file(COPY "${SERVER}" DESTINATION "${STAGE}/server"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

if(STRIP)
  execute_process(COMMAND "${STRIP}" "${STAGE}/server/tarvelo" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${STRIP} ${STAGE}/server/tarvelo failed (exit ${result})")
  endif()
endif()

foreach(step IN ITEMS validate pack)
  if(step STREQUAL "validate")
    set(args validate "${STAGE}/manifest.json")
  else()
    set(args pack "${STAGE}" "${OUTPUT}")
  endif()
  execute_process(COMMAND "${NODE}" "${mcpb}" ${args} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "mcpb ${step} failed (exit ${result}, node ${NODE_VERSION})")
  endif()
endforeach()
if(NOT EXISTS "${OUTPUT}")
  message(FATAL_ERROR "mcpb pack reported success but wrote no ${OUTPUT}")
endif()
