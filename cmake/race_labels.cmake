# Included by ctest after the tests of tarvelo_tests are discovered: gives the
# label "race" to every test written in a file that CMake lists as racing
# (global property TARVELO_RACING_TESTS: the files whose tests run the serving
# core's threads or start the server), whatever the test's name. The
# ThreadSanitizer preset runs the tests with that label.
#
# Set by the build before it includes this: `binary`, the test program, and
# `racing`, the racing test files' absolute paths.
cmake_policy(VERSION 3.25)
get_filename_component(listing "${binary}" DIRECTORY)
set(listing "${listing}/tarvelo_tests_listing.json")
execute_process(COMMAND "${binary}" --gtest_list_tests "--gtest_output=json:${listing}"
  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE listed)
if(NOT listed EQUAL 0 OR NOT EXISTS "${listing}")
  message(WARNING "race_labels: ${binary} did not list its tests; no test has the label race")
  return()
endif()
file(READ "${listing}" json)
string(JSON suites LENGTH "${json}" testsuites)
set(labelled "")
math(EXPR last_suite "${suites} - 1")
foreach(s RANGE ${last_suite})
  string(JSON suite GET "${json}" testsuites ${s} name)
  string(JSON tests LENGTH "${json}" testsuites ${s} testsuite)
  math(EXPR last_test "${tests} - 1")
  foreach(t RANGE ${last_test})
    string(JSON file GET "${json}" testsuites ${s} testsuite ${t} file)
    if(file IN_LIST racing)
      string(JSON test GET "${json}" testsuites ${s} testsuite ${t} name)
      # The name gtest_discover_tests gives a value-parameterized test.
      string(JSON param ERROR_VARIABLE unparameterized GET "${json}" testsuites ${s} testsuite ${t} value_param)
      if(unparameterized)
        list(APPEND labelled "${suite}.${test}")
      else()
        list(APPEND labelled "${suite}.${test}  # GetParam() = ${param}")
      endif()
    endif()
  endforeach()
endforeach()
if(labelled)
  set_tests_properties(${labelled} PROPERTIES LABELS race)
endif()
