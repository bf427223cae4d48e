# Writes the release files again from the same inputs, twice, each a moment
# later into another folder and on a differently set-up build machine: umask
# 0002 and 0022, time zones 14 hours ahead of and 3½ behind UTC, two locales.
# Each time each .deb is made anew by cpack from its build's CPACK_CONFIGS
# entry (its files installed afresh under that umask) and passed to
# dist_files.cmake as the variable of the same place in DEB_VARS, and the
# other files are written by dist_files.cmake (with DIST_INPUTS). Every file
# must be the same bytes as the first ones.
#
#   cmake "-DDIST_INPUTS=<-DNAME=value;...>" -DDIST_SCRIPT=<dist_files.cmake>
#         "-DCPACK_CONFIGS=<CPackConfig.cmake>;..." "-DDEB_NAMES=<file.deb>;..."
#         "-DDEB_VARS=<DEB>;..." -DDIST_DIR=<the first files> -DWORK_DIR=<dir>
#         -P reproducible_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var DIST_INPUTS DIST_SCRIPT CPACK_CONFIGS DEB_NAMES DEB_VARS DIST_DIR WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "reproducible_test.cmake: -D${var}=... is required")
  endif()
endforeach()
find_program(SH NAMES sh REQUIRED NO_CACHE)
get_filename_component(cmake_dir "${CMAKE_COMMAND}" DIRECTORY)
find_program(CPACK NAMES cpack HINTS "${cmake_dir}" REQUIRED NO_CACHE)

file(GLOB first RELATIVE "${DIST_DIR}" "${DIST_DIR}/*")
list(SORT first)
file(REMOVE_RECURSE "${WORK_DIR}")

# Runs `command...` under `umask`, with TZ and LC_ALL set.
function(run_as umask tz locale)
  string(REPLACE ";" " " shown "${ARGN}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "TZ=${tz}" "LC_ALL=${locale}" "LANG=${locale}"
      "${SH}" -c "umask ${umask} && exec \"$@\"" sh ${ARGN}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed under umask ${umask}, TZ=${tz}, LC_ALL=${locale}: ${shown}")
  endif()
endfunction()

set(failures "")
foreach(machine IN ITEMS "0002 Pacific/Kiritimati C.UTF-8" "0022 America/St_Johns C")
  string(REPLACE " " ";" machine "${machine}")
  list(GET machine 0 umask)
  list(GET machine 1 tz)
  list(GET machine 2 locale)
  set(where "${WORK_DIR}/umask-${umask}")
  # Time stamps have whole seconds: these files are written in another one.
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
  set(debs "")
  foreach(config deb_name deb_var IN ZIP_LISTS CPACK_CONFIGS DEB_NAMES DEB_VARS)
    set(package_dir "${where}/package-${deb_var}")
    run_as(${umask} ${tz} ${locale} "${CPACK}" --config "${config}" -B "${package_dir}")
    list(APPEND debs "-D${deb_var}=${package_dir}/${deb_name}")
  endforeach()
  run_as(${umask} ${tz} ${locale} "${CMAKE_COMMAND}" ${DIST_INPUTS} ${debs}
    "-DSTAGE=${where}/stage" "-DOUT_DIR=${where}/dist" -P "${DIST_SCRIPT}")

  file(GLOB second RELATIVE "${where}/dist" "${where}/dist/*")
  list(SORT second)
  if(NOT first STREQUAL second)
    message(FATAL_ERROR "the files differ under umask ${umask}:\n  ${first}\n  ${second}")
  endif()
  foreach(f IN LISTS first)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${DIST_DIR}/${f}" "${where}/dist/${f}"
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      list(APPEND failures "${f} (umask ${umask}, TZ=${tz}, LC_ALL=${locale})")
    endif()
  endforeach()
endforeach()
if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "not the same bytes:\n  ${failures}")
endif()
list(LENGTH first count)
message(STATUS "${count} release files, the same bytes under umask 0002 and 0022, "
  "in three time zones and two locales")
