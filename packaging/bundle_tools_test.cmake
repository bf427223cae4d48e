# Checks the bundle manifest against the built server and the tools/list
# result in tools_list.json: the server answers tools/list with exactly that
# result, the manifest's version is the one the server reports in its
# initialize answer, and the manifest's tools are, in order, the names and
# descriptions of that result.
#
#   cmake -DSERVER=<tarvelo> -DMANIFEST=<manifest.json> -DTOOLS_LIST=<tools_list.json>
#         -DWORK_DIR=<dir> -P bundle_tools_test.cmake
#
# Prints "bundle manifest matches the server" on success; every mismatch stops
# the script with a message that names the field.
cmake_minimum_required(VERSION 3.25)

foreach(var SERVER MANIFEST TOOLS_LIST WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "bundle_tools_test.cmake: -D${var}=... is required")
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK_DIR}")
set(input "${WORK_DIR}/requests.jsonl")
file(WRITE "${input}"
  [[{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"bundle-check","version":"1"}}}]] "\n"
  [[{"jsonrpc":"2.0","id":2,"method":"tools/list"}]] "\n")
execute_process(COMMAND "${SERVER}"
  INPUT_FILE "${input}"
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 30)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "${SERVER} ended with status ${status}; stderr:\n${errors}")
endif()

# Both requests are answered on the reading loop, so in input order.
string(REGEX MATCHALL "[^\n]+" lines "${output}")
list(LENGTH lines count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "expected 2 answer lines, got ${count}:\n${output}")
endif()
list(GET lines 0 initialize)
list(GET lines 1 answer)
file(READ "${TOOLS_LIST}" tools_list)
string(STRIP "${tools_list}" tools_list)
if(NOT answer STREQUAL "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":${tools_list}}")
  message(FATAL_ERROR "tools/list answers\n${answer}\nnot the result in ${TOOLS_LIST}")
endif()

file(READ "${MANIFEST}" manifest)
string(JSON manifest_version GET "${manifest}" version)
string(JSON server_version GET "${initialize}" result serverInfo version)
if(NOT manifest_version STREQUAL server_version)
  message(FATAL_ERROR
    "manifest version '${manifest_version}' differs from the server's '${server_version}'")
endif()

string(JSON listed LENGTH "${tools_list}" tools)
string(JSON declared LENGTH "${manifest}" tools)
if(NOT listed EQUAL declared)
  message(FATAL_ERROR "the manifest declares ${declared} tools, tools_list.json ${listed}")
endif()
math(EXPR last "${listed} - 1")
foreach(i RANGE ${last})
  foreach(field name description)
    string(JSON want GET "${tools_list}" tools ${i} ${field})
    string(JSON have ERROR_VARIABLE missing GET "${manifest}" tools ${i} ${field})
    if(missing OR NOT have STREQUAL want)
      message(FATAL_ERROR
        "${field} of tool ${i} differs: tools_list.json has '${want}', the manifest has '${have}'")
    endif()
  endforeach()
endforeach()
message(STATUS "bundle manifest matches the server: version ${server_version}, ${listed} tools")
