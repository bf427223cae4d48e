# Finds 64-bit Wine and generates ${CMAKE_BINARY_DIR}/wine-run (from
# wine-run.in), a script that runs a Windows program under it with the Wine
# prefix in the build tree. Sets TARVELO_WINE_RUN to the script's path.
find_program(TARVELO_WINE NAMES wine64 wine
  HINTS /usr/lib/wine
  DOC "64-bit Wine, runs the Windows test programs")
if(NOT TARVELO_WINE)
  message(FATAL_ERROR
    "The Windows tests run under Wine, which was not found: install it with "
    "`scripts/install-deps --windows`, set TARVELO_WINE, or configure with "
    "-DTARVELO_TESTS=OFF.")
endif()
find_program(TARVELO_WINESERVER NAMES wineserver64 wineserver
  HINTS /usr/lib/wine
  DOC "The Wine server that goes with TARVELO_WINE")
if(NOT TARVELO_WINESERVER)
  message(FATAL_ERROR "Wine's wineserver was not found beside ${TARVELO_WINE}; set TARVELO_WINESERVER.")
endif()
# The command that starts a program without address randomisation (setarch
# -R), where this system allows it: wine-run says why Wine needs it.
set(TARVELO_WINE_FIXED_LAYOUT "")
find_program(TARVELO_SETARCH setarch DOC "util-linux's setarch, to start Wine without address randomisation")
if(TARVELO_SETARCH)
  execute_process(COMMAND ${TARVELO_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R true
    RESULT_VARIABLE fixed_layout_status OUTPUT_QUIET ERROR_QUIET)
  if(fixed_layout_status EQUAL 0)
    set(TARVELO_WINE_FIXED_LAYOUT "${TARVELO_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R")
  endif()
endif()
if(NOT TARVELO_WINE_FIXED_LAYOUT)
  message(WARNING "Wine will start with address randomisation (setarch -R is missing or not "
    "allowed here); about one Wine start in several thousand may then fail with status 1.")
endif()
set(TARVELO_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
# What the Wine server itself reports (wine-run starts it).
set(TARVELO_WINE_SERVER_LOG "${TARVELO_WINE_PREFIX}.server.log")
set(TARVELO_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${TARVELO_WINE_RUN} @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
