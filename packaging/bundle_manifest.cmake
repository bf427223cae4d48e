# Writes an MCP bundle manifest (manifest.json.in) for one platform. Its tools,
# names and descriptions in order, are read from the tools/list result in
# cmd/tarvelo/tools_list.json, the one place that states them; the version is
# the project's.
#
#   include(bundle_manifest.cmake)
#   tarvelo_bundle_manifest(<output> <platform> <binary>)
#     <platform>: a platform as hosts name it (linux, win32, darwin)
#     <binary>:   the server's file name inside the bundle's server/ folder

set(TARVELO_TOOLS_LIST ${PROJECT_SOURCE_DIR}/cmd/tarvelo/tools_list.json)

# The text of a JSON string holding `text`.
function(tarvelo_json_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(ASCII 1 first_control)
  string(ASCII 31 last_control)
  if(text MATCHES "[${first_control}-${last_control}]")
    message(FATAL_ERROR "tarvelo_json_string: a control character in '${text}'")
  endif()
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(tarvelo_bundle_manifest output platform binary)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TARVELO_TOOLS_LIST})
  file(READ ${TARVELO_TOOLS_LIST} tools_list)
  string(JSON count LENGTH "${tools_list}" tools)
  math(EXPR last "${count} - 1")
  set(tools "")
  foreach(i RANGE ${last})
    string(JSON name GET "${tools_list}" tools ${i} name)
    string(JSON description GET "${tools_list}" tools ${i} description)
    tarvelo_json_string(name "${name}")
    tarvelo_json_string(description "${description}")
    if(i GREATER 0)
      string(APPEND tools ",\n")
    endif()
    string(APPEND tools "    {\n      \"name\": ${name},\n      \"description\": ${description}\n    }")
  endforeach()
  set(TARVELO_BUNDLE_TOOLS "[\n${tools}\n  ]")
  set(TARVELO_BUNDLE_PLATFORM ${platform})
  set(TARVELO_BUNDLE_BINARY ${binary})
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/manifest.json.in ${output} @ONLY)
endfunction()
