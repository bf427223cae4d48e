# Included at the end of configuring, with the test suite: every `*_test.cpp`
# of the tree is compiled into tarvelo_tests, so that a test written and left
# out of CMake fails here rather than going silently unrun. The one excuse is a
# test of another platform: a folder's CMakeLists.txt names it, under that
# platform's condition, in the global property TARVELO_OTHER_PLATFORM_TESTS
# of the builds that leave it out.
get_target_property(test_sources tarvelo_tests SOURCES)
set(in_suite "")
foreach(source IN LISTS test_sources)
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} NORMALIZE)
  list(APPEND in_suite ${source})
endforeach()
get_property(excused GLOBAL PROPERTY TARVELO_OTHER_PLATFORM_TESTS)

file(GLOB_RECURSE test_files ${PROJECT_SOURCE_DIR}/jsontext/*_test.cpp
  ${PROJECT_SOURCE_DIR}/protocol/*_test.cpp ${PROJECT_SOURCE_DIR}/cmd/*_test.cpp)
set(left_out "")
foreach(test_file IN LISTS test_files)
  if(test_file IN_LIST in_suite OR test_file IN_LIST excused)
    continue()
  endif()
  cmake_path(RELATIVE_PATH test_file BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
  string(APPEND left_out "\n  ${test_file}")
endforeach()
if(left_out)
  message(FATAL_ERROR "Test files that no test target compiles (add each to "
    "target_sources(tarvelo_tests ...) in its folder's CMakeLists.txt):${left_out}")
endif()
