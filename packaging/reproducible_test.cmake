# Writes the release files a second time, a moment later, from the same
# inputs into another folder (dist_files.cmake with DIST_INPUTS), and checks
# that both folders hold the same files with the same bytes.
#
#   cmake "-DDIST_INPUTS=<-DNAME=value;...>" -DDIST_SCRIPT=<dist_files.cmake>
#         -DDIST_DIR=<the first files> -DWORK_DIR=<dir> -P reproducible_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var DIST_INPUTS DIST_SCRIPT DIST_DIR WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "reproducible_test.cmake: -D${var}=... is required")
  endif()
endforeach()

# Time stamps have whole seconds: the second files are written in another one.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} ${DIST_INPUTS} -DSTAGE=${WORK_DIR}/stage
  -DOUT_DIR=${WORK_DIR}/dist -P ${DIST_SCRIPT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "writing the release files again failed")
endif()

file(GLOB first RELATIVE "${DIST_DIR}" "${DIST_DIR}/*")
file(GLOB second RELATIVE "${WORK_DIR}/dist" "${WORK_DIR}/dist/*")
list(SORT first)
list(SORT second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the files differ:\n  ${first}\n  ${second}")
endif()
set(differ "")
foreach(f IN LISTS first)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${DIST_DIR}/${f}" "${WORK_DIR}/dist/${f}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(APPEND differ ${f})
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "not the same bytes the second time: ${differ}")
endif()
list(LENGTH first count)
message(STATUS "${count} release files, the same bytes twice")
