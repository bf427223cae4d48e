# tarvelo.exe's version resource: product name, the version of project(), the
# package's one-line description and the copyright line of LICENSE, compiled
# by the toolchain's windres into an object linked into tarvelo.exe. Included
# from packaging/CMakeLists.txt for Windows builds; the test reads the strings
# back from the built program.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE tarvelo_copyright REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT tarvelo_copyright)
  message(FATAL_ERROR "LICENSE has no Copyright line for the version resource")
endif()
configure_file(tarvelo.rc.in tarvelo.rc @ONLY)
if(NOT CMAKE_RC_COMPILER)
  message(FATAL_ERROR "tarvelo.exe's version resource needs windres (CMAKE_RC_COMPILER)")
endif()
set(version_object ${CMAKE_CURRENT_BINARY_DIR}/tarvelo_version.o)
add_custom_command(OUTPUT ${version_object}
  COMMAND ${CMAKE_RC_COMPILER} -c 65001 -O coff -i ${CMAKE_CURRENT_BINARY_DIR}/tarvelo.rc
    -o ${version_object}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/tarvelo.rc
  COMMENT "Compiling tarvelo.exe's version resource")
add_custom_target(tarvelo_version_resource DEPENDS ${version_object})
add_dependencies(tarvelo tarvelo_version_resource)
target_link_libraries(tarvelo PRIVATE ${version_object})

if(TARVELO_TESTS)
  add_test(NAME windows.exe_version_resource
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:tarvelo> -DVERSION=${PROJECT_VERSION}
      "-DDESCRIPTION=${tarvelo_synopsis}" "-DCOPYRIGHT=${tarvelo_copyright}"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/version_resource_test.cmake)
  set_tests_properties(windows.exe_version_resource PROPERTIES LABELS "windows")
endif()
