# Runs one end-to-end test file with Node.js's test runner, using the node found
# when the test runs (see cmake/find_node.cmake).
#
#   cmake -DTEST_FILE=<file.test.mjs> [-DNODE_HINT=<node>] -P node_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/find_node.cmake")

if(NOT TEST_FILE)
  message(FATAL_ERROR "node_test.cmake: -DTEST_FILE=... is required")
endif()
tarvelo_find_node()
get_filename_component(dir "${TEST_FILE}" DIRECTORY)
# The Inspector CLI starts its worker as plain `node`: the same one.
get_filename_component(node_dir "${NODE}" DIRECTORY)
set(ENV{PATH} "${node_dir}:$ENV{PATH}")
execute_process(COMMAND "${NODE}" --test "${TEST_FILE}"
  WORKING_DIRECTORY "${dir}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "node --test ${TEST_FILE} failed (exit ${result}, node ${NODE_VERSION})")
endif()
