# Runs the Windows test programs under Wine: TARVELO_WINE is the 64-bit Wine
# loader, and CMAKE_CROSSCOMPILING_EMULATOR a generated script,
# ${CMAKE_BINARY_DIR}/wine-run, that puts it in front of a program.
find_program(TARVELO_WINE NAMES wine64 wine
  HINTS /usr/lib/wine
  DOC "64-bit Wine, runs the Windows test programs")
if(NOT TARVELO_WINE)
  message(FATAL_ERROR
    "The Windows tests run under Wine, which was not found: install it with "
    "`scripts/install-deps --windows`, set TARVELO_WINE, or configure with "
    "-DTARVELO_TESTS=OFF.")
endif()
set(TARVELO_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
