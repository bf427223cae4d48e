# The release files of every platform, written into TARVELO_DIST_DIR with their
# SHA256SUMS by the target tarvelo_dist (dist_files.cmake), after the package
# step has made the .deb:
#
#   cmake --workflow --preset dist
#
# configures and builds the Linux binary and, in nested builds, tarvelo.exe
# (MinGW-w64 toolchain) and the aarch64 tarvelo and its .deb (Debian's aarch64
# cross toolchain); makes the .deb; writes the release files;
# and tests what a user downloads (label "dist"). Included from CMakeLists.txt
# with TARVELO_DIST on a Linux build machine.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "TARVELO_DIST builds the release files on Linux, for Linux and Windows")
endif()
set(arch ${CMAKE_SYSTEM_PROCESSOR})

# tarvelo.exe: the release binary of a nested build with the MinGW-w64
# toolchain, built whenever this build is.
include(ExternalProject)
set(windows_dir ${CMAKE_BINARY_DIR}/windows)
set(windows_exe ${windows_dir}/tarvelo.exe)
ExternalProject_Add(tarvelo_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${windows_dir}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DTARVELO_TESTS=OFF
    -DTARVELO_REPRODUCIBLE=ON
    -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${windows_dir} --target tarvelo
  BUILD_BYPRODUCTS ${windows_exe} ${windows_dir}/tarvelo.map
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
find_program(TARVELO_MINGW_STRIP NAMES x86_64-w64-mingw32-strip
  DOC "The strip tool for tarvelo.exe (MinGW-w64's binutils)")
if(NOT TARVELO_MINGW_STRIP)
  message(FATAL_ERROR
    "x86_64-w64-mingw32-strip was not found: install MinGW-w64 with "
    "`scripts/install-deps --dist`, or set TARVELO_MINGW_STRIP.")
endif()

# The aarch64 tarvelo and its .deb: a nested static release build with Debian's
# aarch64 cross toolchain, which builds the installed files only (no tests) and
# packs them with cpack, whenever this build is built.
set(aarch64_dir ${CMAKE_BINARY_DIR}/aarch64)
set(aarch64_binary ${aarch64_dir}/tarvelo)
execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH -t aarch64-linux-gnu
  OUTPUT_VARIABLE aarch64_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT aarch64_deb_arch STREQUAL "arm64")
  message(FATAL_ERROR "dpkg-architecture does not name aarch64-linux-gnu's Debian "
    "architecture: install dpkg-dev with `scripts/install-deps --dist`")
endif()
set(aarch64_deb_file tarvelo_${PROJECT_VERSION}_${aarch64_deb_arch}.deb)
set(aarch64_deb ${aarch64_dir}/${aarch64_deb_file})
ExternalProject_Add(tarvelo_aarch64
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${aarch64_dir}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DTARVELO_TESTS=OFF
    -DTARVELO_PACKAGE=ON
    -DTARVELO_REPRODUCIBLE=ON
    ${tarvelo_link_args}
    -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${aarch64_dir}
    --target tarvelo tarvelo_man tarvelo_changelog
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${aarch64_dir}/CPackConfig.cmake -B ${aarch64_dir}
  BUILD_BYPRODUCTS ${aarch64_binary} ${aarch64_deb} ${aarch64_dir}/tarvelo.map
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
find_program(TARVELO_AARCH64_STRIP NAMES aarch64-linux-gnu-strip
  DOC "The strip tool for the aarch64 tarvelo (Debian's binutils-aarch64-linux-gnu)")
if(NOT TARVELO_AARCH64_STRIP)
  message(FATAL_ERROR
    "aarch64-linux-gnu-strip was not found: install the aarch64 cross compiler with "
    "`scripts/install-deps --dist`, or set TARVELO_AARCH64_STRIP.")
endif()
find_program(TARVELO_QEMU_AARCH64 NAMES qemu-aarch64
  DOC "qemu-user's aarch64 emulator, which runs the aarch64 release files in their tests")
if(NOT TARVELO_QEMU_AARCH64)
  message(FATAL_ERROR "qemu-aarch64 was not found: install qemu-user with "
    "`scripts/install-deps --dist`, or set TARVELO_QEMU_AARCH64.")
endif()

# One bundle for every system it serves: its command is the Linux launcher
# (packaging/linux_launcher.sh), which starts the binary of the host's
# processor, and a Windows host takes tarvelo.exe from platform_overrides.
# It names no system and no processor: a registry entry points at one file.
set(dist_manifest ${CMAKE_CURRENT_BINARY_DIR}/manifest-dist.json)
tarvelo_bundle_manifest(${dist_manifest} linux tarvelo win32 tarvelo.exe)
set(bundle_platforms linux,win32)  # as the manifest names them, for its tests
set(bundle_name tarvelo-${PROJECT_VERSION})
set(dist_bundle ${TARVELO_DIST_DIR}/${bundle_name}.mcpb)

# Every input of the release files, the same for the target that writes them
# and for the test that writes them again elsewhere.
set(dist_inputs
  -DBUNDLE_NAME=${bundle_name}
  -DNODE_HINT=${TARVELO_NODE}
  -DVERSION=${PROJECT_VERSION}
  -DARCH=${arch}
  -DLINUX_BINARY=$<TARGET_FILE:tarvelo>
  -DLINUX_STRIP=${CMAKE_STRIP}
  -DBUNDLE_MANIFEST=${dist_manifest}
  -DWINDOWS_BINARY=${windows_exe}
  -DWINDOWS_STRIP=${TARVELO_MINGW_STRIP}
  -DWINDOWS_README=${CMAKE_CURRENT_LIST_DIR}/windows_readme.txt
  -DAARCH64_BINARY=${aarch64_binary}
  -DAARCH64_STRIP=${TARVELO_AARCH64_STRIP}
  -DAARCH64_DEB=${aarch64_deb}
  -DLAUNCHER_SCRIPT=${CMAKE_CURRENT_LIST_DIR}/linux_launcher.sh
  -DMAN_PAGE=${CMAKE_CURRENT_BINARY_DIR}/tarvelo.1
  -DLICENSE_FILE=${PROJECT_SOURCE_DIR}/LICENSE
  -DREADME=${PROJECT_SOURCE_DIR}/README.md
  -DICON=${CMAKE_CURRENT_LIST_DIR}/icon.png
  -DDEB=${deb}
  -DTOOL_DIR=${bundle_tool_dir}
  -DLINUX_MAP=${TARVELO_LINK_MAP}
  -DAARCH64_MAP=${aarch64_dir}/tarvelo.map
  -DWINDOWS_MAP=${windows_dir}/tarvelo.map
  ${tarvelo_link_args})
set(dist_script ${CMAKE_CURRENT_LIST_DIR}/dist_files.cmake)
add_custom_target(tarvelo_dist
  COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE} -DDIR=${bundle_tool_dir}
    -DREQUIRED=@anthropic-ai/mcpb -P ${PROJECT_SOURCE_DIR}/cmake/npm_ci.cmake
  COMMAND ${CMAKE_COMMAND} ${dist_inputs} -DSTAGE=${CMAKE_CURRENT_BINARY_DIR}/dist_stage
    -DOUT_DIR=${TARVELO_DIST_DIR} -P ${dist_script}
  DEPENDS tarvelo tarvelo_windows tarvelo_aarch64 tarvelo_man
  COMMENT "Writing the release files into ${TARVELO_DIST_DIR}"
  VERBATIM)

# The tests of what a user downloads. They start the servers through the MCP
# TypeScript SDK client pinned in e2e/, installed by the first test.
include(${PROJECT_SOURCE_DIR}/cmake/wine_run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/components.cmake)
set(e2e_dir ${PROJECT_SOURCE_DIR}/e2e)
set(checks ${CMAKE_CURRENT_BINARY_DIR}/dist_checks)
set(linux_archive ${TARVELO_DIST_DIR}/tarvelo-${PROJECT_VERSION}-linux-${arch}.tar.gz)
set(windows_archive ${TARVELO_DIST_DIR}/tarvelo-${PROJECT_VERSION}-windows-${arch}.zip)
add_test(NAME dist.npm_ci
  COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE} -DDIR=${e2e_dir}
    -DREQUIRED=@modelcontextprotocol/sdk -P ${PROJECT_SOURCE_DIR}/cmake/npm_ci.cmake)
set_tests_properties(dist.npm_ci PROPERTIES FIXTURES_SETUP tarvelo_dist_node_modules)

# Each archive unpacked and its server driven by the SDK client's whole test;
# tarvelo.exe under Wine, its PE header checked.
add_test(NAME dist.linux_archive_serves
  COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE} -DARCHIVE=${linux_archive}
    -DWORK_DIR=${checks}/linux_archive -DVERSION=${PROJECT_VERSION} -DE2E_DIR=${e2e_dir}
    -DTOOLS_LIST=${PROJECT_SOURCE_DIR}/cmd/tarvelo/tools_list.json
    "-DEXPECTED=LICENSE;README.md;THIRD_PARTY_NOTICES;tarvelo;tarvelo.1" -DSERVER=tarvelo
    -P ${CMAKE_CURRENT_LIST_DIR}/archive_test.cmake)
add_test(NAME dist.linux_aarch64_archive_serves
  COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE}
    -DARCHIVE=${TARVELO_DIST_DIR}/tarvelo-${PROJECT_VERSION}-linux-aarch64.tar.gz
    -DWORK_DIR=${checks}/linux_aarch64_archive -DVERSION=${PROJECT_VERSION} -DE2E_DIR=${e2e_dir}
    -DTOOLS_LIST=${PROJECT_SOURCE_DIR}/cmd/tarvelo/tools_list.json
    "-DEXPECTED=LICENSE;README.md;THIRD_PARTY_NOTICES;tarvelo;tarvelo.1" -DSERVER=tarvelo
    -DLAUNCHER=${TARVELO_QEMU_AARCH64} -P ${CMAKE_CURRENT_LIST_DIR}/archive_test.cmake)
add_test(NAME dist.windows_archive_serves
  COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE} -DARCHIVE=${windows_archive}
    -DWORK_DIR=${checks}/windows_archive -DVERSION=${PROJECT_VERSION} -DE2E_DIR=${e2e_dir}
    -DTOOLS_LIST=${PROJECT_SOURCE_DIR}/cmd/tarvelo/tools_list.json
    "-DEXPECTED=LICENSE.txt;README.txt;THIRD_PARTY_NOTICES.txt;tarvelo.exe" -DSERVER=tarvelo.exe
    -DLAUNCHER=${TARVELO_WINE_RUN} -P ${CMAKE_CURRENT_LIST_DIR}/archive_test.cmake)

# The bundle unpacked, its mcp_config resolved for each platform as a host
# there does, the command started and its tools compared with
# tools_list.json: on Linux natively, and on Windows (tarvelo.exe under Wine).
foreach(platform IN ITEMS linux win32)
  set(launcher "")
  if(platform STREQUAL "win32")
    set(launcher ${TARVELO_WINE_RUN})
  endif()
  add_test(NAME dist.bundle_serves_${platform}
    COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE} -DTOOL_DIR=${bundle_tool_dir}
      -DBUNDLE=${dist_bundle} -DWORK_DIR=${checks}/bundle_${platform}
      -DPLATFORM=${platform} -DLAUNCHER=${launcher}
      -DTOOLS_LIST=${TARVELO_TOOLS_LIST} -DVERSION=${PROJECT_VERSION} -DE2E_DIR=${e2e_dir}
      -DPLATFORMS=${bundle_platforms} ${tarvelo_link_args}
      -P ${CMAKE_CURRENT_LIST_DIR}/bundle_client_test.cmake)
endforeach()
# On a 64-bit ARM Linux host: its launcher, seeing aarch64 as the machine,
# starts the aarch64 binary, run here under qemu-aarch64.
add_test(NAME dist.bundle_serves_linux_aarch64
  COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE} -DTOOL_DIR=${bundle_tool_dir}
    -DBUNDLE=${dist_bundle} -DWORK_DIR=${checks}/bundle_linux_aarch64 -DPLATFORM=linux
    -DUNAME_M=aarch64 -DCHOSEN=tarvelo-aarch64 -DEMULATOR=${TARVELO_QEMU_AARCH64}
    -DTOOLS_LIST=${TARVELO_TOOLS_LIST} -DVERSION=${PROJECT_VERSION} -DE2E_DIR=${e2e_dir}
    -DPLATFORMS=${bundle_platforms} ${tarvelo_link_args}
    -P ${CMAKE_CURRENT_LIST_DIR}/bundle_client_test.cmake)
# Its launcher's choice on each kind of machine, and its refusal elsewhere.
add_test(NAME dist.bundle_launcher_picks_by_processor
  COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE} -DTOOL_DIR=${bundle_tool_dir}
    -DBUNDLE=${dist_bundle} -DWORK_DIR=${checks}/bundle_launcher
    -P ${CMAKE_CURRENT_LIST_DIR}/bundle_launcher_test.cmake)

# The arm64 package, checked by lintian as the build machine's is in the
# package step.
tarvelo_lintian_test(dist.arm64_deb_lintian ${aarch64_deb})

# The PE header's machine: x86-64 for tarvelo.exe; the Linux binary is no PE
# file at all, which the check must say.
add_test(NAME dist.exe_machine_is_x86_64
  COMMAND ${CMAKE_COMMAND} -DFILE=${windows_exe} -P ${CMAKE_CURRENT_LIST_DIR}/pe_machine_test.cmake)
add_test(NAME dist.pe_check_rejects_an_elf_binary
  COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:tarvelo>
    -P ${CMAKE_CURRENT_LIST_DIR}/pe_machine_test.cmake)
# CMake wraps the text of message(FATAL_ERROR) at spaces, where the length of
# the path before it decides: any run of white space may stand between words.
set_tests_properties(dist.pe_check_rejects_an_elf_binary PROPERTIES
  PASS_REGULAR_EXPRESSION "not[ \t\r\n]+a[ \t\r\n]+PE[ \t\r\n]+file")

# The release files written again from the same binaries, later, in another
# folder, under another umask, time zone and locale (the .deb made again by
# cpack, the bundle packed again, tarvelo.exe's stripped by the MinGW tool),
# must be the same bytes. The other folder's path has a space and 38
# characters, a length at which CMake once wrapped a message mid-phrase; its
# last part tells build trees apart.
string(SHA256 tree_key "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${tree_key}" 0 12 tree_key)
add_test(NAME dist.files_are_reproducible
  COMMAND ${CMAKE_COMMAND} "-DDIST_INPUTS=${dist_inputs}" -DDIST_SCRIPT=${dist_script}
    "-DCPACK_CONFIGS=${CMAKE_BINARY_DIR}/CPackConfig.cmake;${aarch64_dir}/CPackConfig.cmake"
    "-DDEB_NAMES=${deb_file};${aarch64_deb_file}" "-DDEB_VARS=DEB;AARCH64_DEB"
    -DDIST_DIR=${TARVELO_DIST_DIR} "-DWORK_DIR=/tmp/tarvelo second build ${tree_key}"
    -P ${CMAKE_CURRENT_LIST_DIR}/reproducible_test.cmake)

# Every binary of the release files has the notices of the components it
# holds, and the bill of materials is valid CycloneDX, checked by the
# validator pinned in sbom/package-lock.json, and names every component.
add_test(NAME dist.notices_cover_linked_components
  COMMAND ${CMAKE_COMMAND} -DDIST_DIR=${TARVELO_DIST_DIR} -DVERSION=${PROJECT_VERSION}
    -DWORK_DIR=${checks}/notices -P ${CMAKE_CURRENT_LIST_DIR}/notices_test.cmake)
set(sbom_dir ${CMAKE_CURRENT_LIST_DIR}/sbom)
add_test(NAME dist.sbom_npm_ci
  COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE} -DDIR=${sbom_dir}
    -DREQUIRED=@cyclonedx/cyclonedx-library,ajv -P ${PROJECT_SOURCE_DIR}/cmake/npm_ci.cmake)
set_tests_properties(dist.sbom_npm_ci PROPERTIES FIXTURES_SETUP tarvelo_sbom_node_modules)
set(sbom_components "")
foreach(row IN LISTS TARVELO_COMPONENTS)
  tarvelo_component_fields(c "${row}")
  list(APPEND sbom_components "${c_name}")
endforeach()
list(JOIN sbom_components "," sbom_components)
add_test(NAME dist.sbom_validates
  COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE} -DDIST_DIR=${TARVELO_DIST_DIR}
    -DVERSION=${PROJECT_VERSION} -DARCH=${arch} -DWORK_DIR=${checks}/sbom
    -DREQUIRED=${sbom_components} -P ${CMAKE_CURRENT_LIST_DIR}/sbom_test.cmake)
set_tests_properties(dist.sbom_validates PROPERTIES
  FIXTURES_REQUIRED tarvelo_sbom_node_modules)

set(client_tests dist.linux_archive_serves dist.linux_aarch64_archive_serves
  dist.windows_archive_serves dist.bundle_serves_linux dist.bundle_serves_linux_aarch64
  dist.bundle_serves_win32)
set_tests_properties(${client_tests} PROPERTIES FIXTURES_REQUIRED tarvelo_dist_node_modules)
set_tests_properties(dist.npm_ci ${client_tests} dist.bundle_launcher_picks_by_processor
  dist.arm64_deb_lintian dist.exe_machine_is_x86_64 dist.pe_check_rejects_an_elf_binary
  dist.files_are_reproducible dist.notices_cover_linked_components dist.sbom_npm_ci
  dist.sbom_validates PROPERTIES
  LABELS "dist" TIMEOUT 600)
