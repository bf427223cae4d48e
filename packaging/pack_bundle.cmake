# Lays out an MCP bundle and packs it with the mcpb tool pinned in
# bundle/package-lock.json (installed there beforehand by npm_ci.cmake).
#
#   cmake -DTOOL_DIR=<packaging/bundle> -DSTAGE=<dir> -DSERVER=<tarvelo[.exe]>
#         -DMANIFEST=<manifest.json> -DLICENSE_FILE=<LICENSE> -DICON=<icon.png>
#         -DOUTPUT=<file.mcpb> [-DSTRIP=<strip>] [-DNOTICES=<file>] [-DNODE_HINT=<node>]
#         [-DSOURCE_DATE_EPOCH=<seconds>] -P pack_bundle.cmake
#   or, for a bundle with one server per processor and a launcher that picks
#   (and, with SERVER, the server of another system beside them):
#   cmake ... -DLAUNCHER_SCRIPT=<linux_launcher.sh>
#         "-DMACHINE_SERVERS=<machine>|<binary>|<strip>|..." [-DSERVER=<tarvelo.exe>]
#         -P pack_bundle.cmake
#
# The staged folder holds manifest.json, LICENSE, icon.png, NOTICES as
# THIRD_PARTY_NOTICES (the notices of what the server's link took in) and the
# server under its own file name in server/ (stripped when STRIP names the strip tool for
# its platform). With LAUNCHER_SCRIPT, server/ holds instead that script under
# the name the manifest's entry point gives, and each binary of
# MACHINE_SERVERS as tarvelo-<machine>, stripped with its strip tool, and
# SERVER, if given, under its own name as above.
# `mcpb validate` checks the manifest and `mcpb pack` writes OUTPUT. The same
# inputs give the same bytes: the entries' modes are set here, and their time
# stamps are SOURCE_DATE_EPOCH (default: the last commit's time). Any failure
# stops the script with the tool's own output above it.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/find_node.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/source_date_epoch.cmake")

set(required TOOL_DIR STAGE MANIFEST LICENSE_FILE ICON OUTPUT)
if(LAUNCHER_SCRIPT)
  list(APPEND required MACHINE_SERVERS)
else()
  list(APPEND required SERVER)
endif()
foreach(var IN LISTS required)
  if(NOT ${var})
    message(FATAL_ERROR "pack_bundle.cmake: -D${var}=... is required")
  endif()
endforeach()
tarvelo_find_node()
tarvelo_source_date_epoch(SOURCE_DATE_EPOCH)
# The bundle tool's clock (bundle/fixed_clock.mjs) and strip, for the time
# stamp it writes into a PE header, read it.
set(ENV{SOURCE_DATE_EPOCH} "${SOURCE_DATE_EPOCH}")
set(mcpb "${TOOL_DIR}/node_modules/@anthropic-ai/mcpb/dist/cli/cli.js")

set(executable_mode PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(REMOVE_RECURSE "${STAGE}")
file(REMOVE "${OUTPUT}")
file(MAKE_DIRECTORY "${STAGE}/server")
file(COPY_FILE "${MANIFEST}" "${STAGE}/manifest.json")
file(COPY_FILE "${LICENSE_FILE}" "${STAGE}/LICENSE")
file(COPY_FILE "${ICON}" "${STAGE}/icon.png")
file(CHMOD "${STAGE}/manifest.json" "${STAGE}/LICENSE" "${STAGE}/icon.png"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(NOTICES)
  file(COPY_FILE "${NOTICES}" "${STAGE}/THIRD_PARTY_NOTICES")
  file(CHMOD "${STAGE}/THIRD_PARTY_NOTICES" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# Copies `source` to server/<name>, executable, stripped with `strip` if one is given.
function(stage_server source name strip)
  set(staged "${STAGE}/server/${name}")
  file(COPY_FILE "${source}" "${staged}")
  file(CHMOD "${staged}" ${executable_mode})
  if(strip)
    execute_process(COMMAND "${strip}" "${staged}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${strip} ${staged} failed (exit ${result})")
    endif()
  endif()
endfunction()

if(LAUNCHER_SCRIPT)
  file(READ "${MANIFEST}" manifest_text)
  string(JSON entry_point GET "${manifest_text}" server entry_point)
  if(NOT entry_point MATCHES "^server/[^/]+$")
    message(FATAL_ERROR "pack_bundle.cmake: the entry point ${entry_point} is not in server/")
  endif()
  string(REGEX REPLACE "^server/" "" launcher_name "${entry_point}")
  stage_server("${LAUNCHER_SCRIPT}" "${launcher_name}" "")
  # Separated by |, which no path here holds: a ; would split the argument.
  string(REPLACE "|" ";" servers "${MACHINE_SERVERS}")
  while(servers)
    list(POP_FRONT servers machine binary strip)
    stage_server("${binary}" "tarvelo-${machine}" "${strip}")
  endwhile()
endif()
if(SERVER)
  get_filename_component(server_name "${SERVER}" NAME)
  stage_server("${SERVER}" "${server_name}" "${STRIP}")
endif()

# The tool writes DOS times, which are local: in UTC they are the epoch's.
set(ENV{TZ} UTC)
foreach(step IN ITEMS validate pack)
  if(step STREQUAL "validate")
    set(args validate "${STAGE}/manifest.json")
  else()
    set(args pack "${STAGE}" "${OUTPUT}")
  endif()
  execute_process(
    COMMAND "${NODE}" --import "${CMAKE_CURRENT_LIST_DIR}/bundle/fixed_clock.mjs" "${mcpb}" ${args}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "mcpb ${step} failed (exit ${result}, node ${NODE_VERSION})")
  endif()
endforeach()
if(NOT EXISTS "${OUTPUT}")
  message(FATAL_ERROR "mcpb pack reported success but wrote no ${OUTPUT}")
endif()
