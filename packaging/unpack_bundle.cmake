# Included by the bundle tests: unpacks BUNDLE into a fresh WORK_DIR with the
# pinned mcpb tool (under TOOL_DIR) and validates the manifest it holds.
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/find_node.cmake")
tarvelo_find_node()
set(mcpb "${TOOL_DIR}/node_modules/@anthropic-ai/mcpb/dist/cli/cli.js")

file(REMOVE_RECURSE "${WORK_DIR}")
foreach(args IN ITEMS "unpack;${BUNDLE};${WORK_DIR}" "validate;${WORK_DIR}/manifest.json")
  execute_process(COMMAND "${NODE}" "${mcpb}" ${args} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "mcpb ${args} failed (exit ${result})")
  endif()
endforeach()
