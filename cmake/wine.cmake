# Runs the Windows test programs under Wine: TARVELO_WINE is the 64-bit Wine
# loader, ${CMAKE_BINARY_DIR}/wine-run a generated script that puts it in front
# of a program, and CMAKE_CROSSCOMPILING_EMULATOR (for the unit tests) another,
# wine-test, that runs wine-run and reports how a failed test program ended.
include(${CMAKE_CURRENT_LIST_DIR}/wine_run.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-test)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-test.in ${CMAKE_CROSSCOMPILING_EMULATOR} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)

# The black-box tests of the binary and the end-to-end client tests fork and
# exec, so they are built for the build machine (in ${CMAKE_BINARY_DIR}/host)
# and start this build's tarvelo.exe through wine-run; the test
# windows.exe_on_linux runs them. What they test is tarvelo.exe, so they are
# built without optimisation, which takes the least time.
include(ExternalProject)
ExternalProject_Add(host_tests
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/host
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Debug
    -DTARVELO_TEST_BINARY=${CMAKE_BINARY_DIR}/tarvelo.exe
    -DTARVELO_LAUNCHER=${CMAKE_BINARY_DIR}/wine-run
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)

# Left out, for Wine cannot show them or Windows words them otherwise:
#  - SIGTERM, SIGHUP and the other signals: Windows has no such requests, and
#    Wine ends the process at once;
#  - a zone named by TZ (Windows takes its zone from the system's setting) and
#    libfaketime (which stands in for a Linux C library's clock);
#  - the parent's signal mask and ignored signals, resource limits (RLIMIT_*),
#    a file-size limit, an output the parent made non-blocking (O_NONBLOCK):
#    POSIX only;
#  - a standard error that nobody reads: a write to a Windows pipe cannot be
#    bounded by waiting for room (only the stop grace still ends the process);
#  - failed reads and writes: the server logs and panics as on POSIX, with
#    the system's text ("write stdout: Pipe not connected" under Wine,
#    "The pipe is being closed" on Windows, for POSIX's "Broken pipe");
#    windows.exe_faults checks those endings with the system's texts.
set(exe_tests
  "^(CalculateTool|Catalogue|HostOpenings|Envelope/Exchanges|Lines|Session/Exchanges|HostileInput|Process|ProfileTools|Signals/|e2e)")
set(posix_only
  "Terminate|ProcessFaults/Scarce|ProcessFaults[.](NonBlockingOutput|BlockedStopSignals|StopSignals|FileSizeLimit|ZoneIsLoadedBefore|ZoneSource|ZoneFileOfImplausibleSize|FarDates|StopAfterTheEndOfInput|ClosedInput|StopWithAFullErrorPipe|UnreadErrorPipe|AnswerAfterACutLine|IgnoredStopSignals)|Process[.](ClosedOutput|DirectoryAsInput)|HostileInput[.]ConcurrencyOutputClosed")
add_test(NAME windows.exe_on_linux
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${CMAKE_BINARY_DIR}/host
    --output-on-failure --no-tests=error -R ${exe_tests} -E ${posix_only})
set_tests_properties(windows.exe_on_linux PROPERTIES TIMEOUT 1500 LABELS windows)
add_test(NAME windows.exe_faults
  COMMAND ${PROJECT_SOURCE_DIR}/cmd/tarvelo/exe_faults_test.sh
    ${CMAKE_BINARY_DIR}/wine-run ${CMAKE_BINARY_DIR}/tarvelo.exe)
set_tests_properties(windows.exe_faults PROPERTIES TIMEOUT 120 LABELS windows)
# Where this system lets Wine start without address randomisation (see
# wine_run.cmake), wine-run does so.
if(TARVELO_WINE_FIXED_LAYOUT)
  add_test(NAME windows.wine_run_fixed_layout
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/wine_run_test.sh ${TARVELO_WINE_RUN} ${CMAKE_BINARY_DIR}/tarvelo.exe)
  set_tests_properties(windows.wine_run_fixed_layout PROPERTIES TIMEOUT 60 LABELS windows)
endif()
