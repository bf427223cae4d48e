# Unpacks the release's archives and runs sbom/sbom.test.mjs on the bill of
# materials, with the binaries that ship in them (the Linux bundle's carry the
# same bytes: the same binaries stripped by the same tools).
#
#   cmake -DDIST_DIR=<build/dist> -DVERSION=<x.y.z> -DARCH=<x86_64> -DWORK_DIR=<dir>
#         -DREQUIRED=<name,...> [-DNODE_HINT=<node>] -P sbom_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var DIST_DIR VERSION ARCH WORK_DIR REQUIRED)
  if(NOT ${var})
    message(FATAL_ERROR "sbom_test.cmake: -D${var}=... is required")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(binaries "")
foreach(entry IN ITEMS "linux-${ARCH}|tar.gz|tarvelo" "linux-aarch64|tar.gz|tarvelo"
    "windows-${ARCH}|zip|tarvelo.exe")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 platform)
  list(GET entry 1 extension)
  list(GET entry 2 program)
  set(name "tarvelo-${VERSION}-${platform}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${DIST_DIR}/${name}.${extension}"
    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "unpacking ${name}.${extension} failed (${result})")
  endif()
  string(APPEND binaries "tarvelo-${platform}=${WORK_DIR}/${name}/${program}\n")
endforeach()
set(ENV{TARVELO_SBOM} "${DIST_DIR}/tarvelo-${VERSION}.cdx.json")
set(ENV{TARVELO_BINARIES} "${binaries}")
set(ENV{TARVELO_REQUIRED} "${REQUIRED}")
execute_process(COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${NODE_HINT}
  -DTEST_FILE=${CMAKE_CURRENT_LIST_DIR}/sbom/sbom.test.mjs
  -P ${CMAKE_CURRENT_LIST_DIR}/../e2e/node_test.cmake
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the bill of materials' test failed")
endif()
