# Configures this source tree for other systems, without building, and checks
# the server's link line in each: -static on the systems that link a static
# executable, none on macOS, whose linker refuses one. Each configure uses a
# toolchain file naming only the system and this build's compiler, so it runs
# on a Linux machine in a few seconds; the link line is printed for each.
#
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch> -DCXX=<compiler> -P server_link_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR WORK_DIR CXX)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "server_link_test.cmake: -D${var}=... is required")
  endif()
endforeach()

# The server's link command as Ninja would run it, from a configured tree.
function(link_line build_dir result)
  file(READ "${build_dir}/build.ninja" ninja)
  if(NOT ninja MATCHES "\nbuild tarvelo: ([A-Za-z0-9_]+) ([^\n|]*)[^\n]*\n((  [^\n]*\n)*)")
    message(FATAL_ERROR "no link statement for tarvelo in ${build_dir}/build.ninja")
  endif()
  set(rule "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" inputs)
  set(variables "${CMAKE_MATCH_3}")
  file(READ "${build_dir}/CMakeFiles/rules.ninja" rules)
  if(NOT rules MATCHES "\nrule ${rule}\n  command = ([^\n]*)")
    message(FATAL_ERROR "no rule ${rule} in ${build_dir}/CMakeFiles/rules.ninja")
  endif()
  set(command "${CMAKE_MATCH_1}")
  # The steps before and after the link.
  string(REGEX REPLACE "^\\$PRE_LINK && " "" command "${command}")
  string(REGEX REPLACE " && \\$POST_BUILD$" "" command "${command}")
  set(values in "${inputs}" TARGET_FILE tarvelo)
  foreach(name FLAGS LINK_FLAGS LINK_PATH LINK_LIBRARIES)
    set(value "")
    if(variables MATCHES "  ${name} = ([^\n]*)\n")
      set(value "${CMAKE_MATCH_1}")
    endif()
    list(APPEND values ${name} "${value}")
  endforeach()
  list(LENGTH values n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET values ${i} name)
    list(GET values ${j} value)
    string(REPLACE "$${name}" "${value}" command "${command}")
  endforeach()
  string(REGEX REPLACE "\\$[A-Z_]+" "" command "${command}")  # launchers, unset
  string(REGEX REPLACE "  +" " " command "${command}")
  string(STRIP "${command}" command)
  set(${result} "${command}" PARENT_SCOPE)
endfunction()

set(failures "")
# system, whether the server links statically there
foreach(case Darwin:no Linux:yes FreeBSD:yes)
  string(REPLACE ":" ";" case "${case}")
  list(GET case 0 system)
  list(GET case 1 expected)
  set(dir "${WORK_DIR}/${system}")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/toolchain.cmake"
    "set(CMAKE_SYSTEM_NAME ${system})\n"
    "set(CMAKE_CXX_COMPILER \"${CXX}\")\n"
    "set(CMAKE_CXX_COMPILER_WORKS TRUE)\n")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}/build" -G Ninja
      "-DCMAKE_TOOLCHAIN_FILE=${dir}/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
      -DTARVELO_TESTS=OFF
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring for ${system} failed (${status}):\n${output}")
  endif()
  link_line("${dir}/build" line)
  message(STATUS "${system}: ${line}")
  if(" ${line} " MATCHES " -static ")
    set(static yes)
  else()
    set(static no)
  endif()
  if(NOT static STREQUAL expected)
    string(APPEND failures "  ${system}: -static expected: ${expected}, found: ${static}\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  message(FATAL_ERROR "the server's link line is wrong for:\n${failures}")
endif()
