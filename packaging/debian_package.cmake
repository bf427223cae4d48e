# The Debian package, made by CPack in the package step: /usr/bin/tarvelo, the
# man page, copyright, changelog and a lintian override; and its tests, run
# after the package step (lintian, an install into a scratch root with a
# session against the installed binary). Included from CMakeLists.txt.

configure_file(changelog.in changelog @ONLY)
add_custom_command(OUTPUT changelog.gz
  COMMAND gzip -9 -n -c changelog > changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(tarvelo_changelog ALL DEPENDS changelog.gz)
install(FILES copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION share/doc/tarvelo)
install(FILES lintian-overrides DESTINATION share/lintian/overrides RENAME tarvelo)

# The package's architecture is the one the binary is built for: the build
# machine's, or in a cross build (the aarch64 release files) the target's.
if(CMAKE_CROSSCOMPILING)
  set(deb_arch_command dpkg-architecture -qDEB_HOST_ARCH -t ${TARVELO_CROSS_TRIPLE})
else()
  set(deb_arch_command dpkg --print-architecture)
endif()
execute_process(COMMAND ${deb_arch_command}
  OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE deb_arch_result ERROR_QUIET)
if(NOT deb_arch_result EQUAL 0 OR NOT deb_arch)
  string(REPLACE ";" " " deb_arch_command "${deb_arch_command}")
  message(FATAL_ERROR "The Debian package needs dpkg (${deb_arch_command} failed)")
endif()
set(deb_file tarvelo_${PROJECT_VERSION}_${deb_arch}.deb)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${TARVELO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVELO_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME ${deb_file})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The first line is the synopsis; CPack indents the rest as the extended text.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"${tarvelo_synopsis}
tarvelo is an MCP server that an MCP client (a desktop assistant, an IDE,
the MCP Inspector) starts as a child process and talks JSON-RPC 2.0 to over
standard input and output, one message per line. It offers these tools:
calculate (arithmetic with + - * / % and parentheses), echo, get_time (the
local date, time and weekday), weather_query (a simulated report) and
get_user_profile (a sample profile). Their texts are Chinese.
.
It reads no files and no network and keeps no state between runs.")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_epoch.cmake)
# The ar members' modes fixed, whatever the builder's umask.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_member_modes.cmake)
include(CPack)

set(deb ${CMAKE_BINARY_DIR}/${deb_file})
add_test(NAME package.lintian
  COMMAND lintian --fail-on error --info ${deb})
add_test(NAME package.deb_installs_and_serves
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/deb_install_test.sh ${deb}
    ${CMAKE_CURRENT_BINARY_DIR}/deb_root ${PROJECT_VERSION})
set_tests_properties(package.lintian package.deb_installs_and_serves PROPERTIES
  LABELS "package" TIMEOUT 300)
