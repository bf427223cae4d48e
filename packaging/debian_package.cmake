# The Debian package, made in the package step by dpkg-deb (deb_package.cmake,
# run by CPack's External generator on the files CPack installed): /usr/bin/tarvelo,
# the man page, copyright, changelog and a lintian override; and its tests,
# run after the package step (lintian, an install into a scratch root with a
# session against the installed binary). Included from CMakeLists.txt.

configure_file(changelog.in changelog @ONLY)
add_custom_command(OUTPUT changelog.gz
  COMMAND gzip -9 -n -c changelog > changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(tarvelo_changelog ALL DEPENDS changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION share/doc/tarvelo)
# The copyright file (the project's, and the notices of what the static link
# took in) and the Built-Using field that names their exact sources are
# written by deb_package.cmake from the link map each time the package is
# made, so that they name the commit the package is made from.
set(contact "")
if(TARVELO_MAINTAINER_ADDRESS)
  set(contact "${tarvelo_maintainer}")
elseif(TARVELO_SUPPORT)
  set(contact "${TARVELO_SUPPORT}")
endif()
# Until the project has a maintainer's address, the Maintainer field and the
# changelog's signature hold the authors' name alone, which lintian reports
# as a malformed contact and a changelog trailer without an address: the
# overrides say why, and go once the address is set.
set(TARVELO_ADDRESS_OVERRIDES "")
if(NOT TARVELO_MAINTAINER_ADDRESS)
  set(TARVELO_ADDRESS_OVERRIDES "# The project has no maintainer's address yet, and none is invented: the
# Maintainer field and the changelog's signature name the authors alone.
tarvelo: malformed-contact Maintainer *
tarvelo: syntax-error-in-debian-changelog *")
endif()
configure_file(lintian-overrides.in lintian-overrides @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lintian-overrides
  DESTINATION share/lintian/overrides RENAME tarvelo)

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

set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/deb_package.cmake)
set(CPACK_PACKAGE_NAME tarvelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_epoch.cmake)
# What deb_package.cmake reads (CPack passes on the variables named CPACK_*).
set(CPACK_TARVELO_DEB_FILE ${deb_file})
set(CPACK_TARVELO_VERSION ${PROJECT_VERSION})
set(CPACK_TARVELO_MAP ${TARVELO_LINK_MAP})
set(CPACK_TARVELO_REPOSITORY "${TARVELO_REPOSITORY}")
set(CPACK_TARVELO_CONTACT "${contact}")
# The control file's fields, but for Installed-Size and Built-Using, which
# deb_package.cmake adds from the staged files and the link.
set(control "Package: tarvelo\nVersion: ${PROJECT_VERSION}\nArchitecture: ${deb_arch}\n")
string(APPEND control "Maintainer: ${tarvelo_maintainer}\n")
string(APPEND control "Section: utils\nPriority: optional\n")
if(TARVELO_HOMEPAGE)
  string(APPEND control "Homepage: ${TARVELO_HOMEPAGE}\n")
endif()
# The first line is the synopsis; the extended text is indented, its empty
# lines written " .".
string(APPEND control "Description: ${tarvelo_synopsis}
 tarvelo is an MCP server that an MCP client (a desktop assistant, an IDE,
 the MCP Inspector) starts as a child process and talks JSON-RPC 2.0 to over
 standard input and output, one message per line. It offers these tools:
 calculate (arithmetic with + - * / % and parentheses), echo, get_time (the
 local date, time and weekday), weather_query (a simulated report) and
 get_user_profile (a sample profile). Their texts are Chinese.
 .
 It reads no files and no network and keeps no state between runs.
")
set(CPACK_TARVELO_CONTROL "${control}")
include(CPack)

set(deb ${CMAKE_BINARY_DIR}/${deb_file})
include(lintian_test.cmake)
tarvelo_lintian_test(package.lintian ${deb})
add_test(NAME package.deb_installs_and_serves
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/deb_install_test.sh ${deb}
    ${CMAKE_CURRENT_BINARY_DIR}/deb_root ${PROJECT_VERSION})
set_tests_properties(package.lintian package.deb_installs_and_serves PROPERTIES
  LABELS "package" TIMEOUT 300)
