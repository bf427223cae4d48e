# Writes the release files into OUT_DIR, with SHA256SUMS:
#   tarvelo_<version>_<debian arch>.deb           (copied from DEB)
#   tarvelo_<version>_arm64.deb                   (copied from AARCH64_DEB)
#   tarvelo-<version>-linux-<arch>.tar.gz         (tarvelo, tarvelo.1, LICENSE,
#                                                  THIRD_PARTY_NOTICES, README.md)
#   tarvelo-<version>-linux-aarch64.tar.gz        (the same for 64-bit ARM)
#   tarvelo-<version>-windows-<arch>.zip          (tarvelo.exe, LICENSE.txt,
#                                                  THIRD_PARTY_NOTICES.txt, README.txt)
#   <BUNDLE_NAME>.mcpb, tarvelo-<version>.mcpb    (the MCP bundle for Linux and
#                                                  Windows: both Linux binaries and
#                                                  LAUNCHER_SCRIPT, which starts the
#                                                  one the machine runs, and
#                                                  tarvelo.exe, which BUNDLE_MANIFEST
#                                                  names for win32)
#   tarvelo-<version>-toolchain.txt               (the build's toolchain packages)
#   tarvelo-<version>.cdx.json                    (the bill of materials, CycloneDX)
# THIRD_PARTY_NOTICES holds the notices of what the static link took in
# (notices.cmake), read from each binary's link map (LINUX_MAP, AARCH64_MAP,
# WINDOWS_MAP). The README in each archive gets the project links that are set
# (TARVELO_HOMEPAGE, TARVELO_REPOSITORY, TARVELO_SUPPORT,
# TARVELO_MAINTAINER_ADDRESS: project_links.cmake) at its end.
# Each archive holds one folder named as the archive. The binaries are
# stripped. Inputs that are the same bytes give output that is the same bytes,
# whatever the folder and the hour: entries in name order, owned by 0:0, with
# fixed modes and SOURCE_DATE_EPOCH as their time (default: the last commit's).
#
#   cmake -DVERSION=<x.y.z> -DARCH=<x86_64> -DLINUX_BINARY=<tarvelo> -DLINUX_STRIP=<strip>
#         -DBUNDLE_MANIFEST=<manifest.json> -DWINDOWS_BINARY=<tarvelo.exe>
#         -DWINDOWS_STRIP=<strip> -DWINDOWS_README=<README.txt>
#         -DAARCH64_BINARY=<tarvelo> -DAARCH64_STRIP=<strip> -DAARCH64_DEB=<file.deb>
#         -DLINUX_MAP=<map> -DAARCH64_MAP=<map> -DWINDOWS_MAP=<map>
#         -DLAUNCHER_SCRIPT=<linux_launcher.sh> -DMAN_PAGE=<tarvelo.1>
#         -DLICENSE_FILE=<LICENSE> -DREADME=<README.md> -DICON=<icon.png> -DDEB=<file.deb>
#         -DTOOL_DIR=<packaging/bundle> -DSTAGE=<dir> -DOUT_DIR=<dir>
#         -DBUNDLE_NAME=<name>
#         [-DTARVELO_HOMEPAGE=<url>] [-DTARVELO_REPOSITORY=<url>] [-DTARVELO_SUPPORT=<url>]
#         [-DTARVELO_MAINTAINER_ADDRESS=<address>]
#         [-DNODE_HINT=<node>] [-DSOURCE_DATE_EPOCH=<seconds>] -P dist_files.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/source_date_epoch.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/notices.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/sbom.cmake")

foreach(var VERSION ARCH LINUX_BINARY LINUX_STRIP BUNDLE_MANIFEST WINDOWS_BINARY WINDOWS_STRIP
    WINDOWS_README AARCH64_BINARY AARCH64_STRIP AARCH64_DEB LAUNCHER_SCRIPT MAN_PAGE
    LICENSE_FILE README ICON DEB TOOL_DIR STAGE OUT_DIR BUNDLE_NAME
    LINUX_MAP AARCH64_MAP WINDOWS_MAP)
  if(NOT ${var})
    message(FATAL_ERROR "dist_files.cmake: -D${var}=... is required")
  endif()
endforeach()
if(NOT EXISTS "${DEB}")
  message(FATAL_ERROR "${DEB} is missing: the package step makes it "
    "(cmake --workflow --preset dist runs every step in order)")
endif()
if(NOT EXISTS "${AARCH64_DEB}")
  message(FATAL_ERROR "${AARCH64_DEB} is missing: the nested aarch64 build makes it")
endif()
tarvelo_source_date_epoch(SOURCE_DATE_EPOCH)
# strip reads it too: the time stamp it writes into a PE header.
set(ENV{SOURCE_DATE_EPOCH} "${SOURCE_DATE_EPOCH}")
find_program(TAR NAMES tar REQUIRED NO_CACHE)
find_program(GZIP NAMES gzip REQUIRED NO_CACHE)
find_program(ZIP NAMES zip REQUIRED NO_CACHE)
find_program(TOUCH NAMES touch REQUIRED NO_CACHE)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${result}): ${command}")
  endif()
endfunction()

# Lays out <stage>/<name>/ with the files in <ARGN> (pairs of source and
# entry name), modes fixed, the executable <program> stripped with <strip>.
function(stage_folder name program strip)
  set(folder "${STAGE}/${name}")
  file(MAKE_DIRECTORY "${folder}")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs source entry)
    file(COPY_FILE "${source}" "${folder}/${entry}")
    file(CHMOD "${folder}/${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endwhile()
  run("${strip}" "${folder}/${program}")
  file(CHMOD "${folder}" "${folder}/${program}" PERMISSIONS OWNER_READ OWNER_WRITE
    OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${folder}/*")
  run("${TOUCH}" -h -d "@${SOURCE_DATE_EPOCH}" "${folder}" ${entries})
endfunction()

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}" "${OUT_DIR}")
file(GLOB stale "${OUT_DIR}/tarvelo[-_]*" "${OUT_DIR}/SHA256SUMS")
if(stale)
  file(REMOVE ${stale})
endif()

# The README of the Linux archives: the repository's, with the project links
# that are set at its end (the Windows zip's short README gets them too).
set(readme "${STAGE}/README.md")
file(READ "${README}" readme_text)
set(links "")
foreach(link IN ITEMS "Home|TARVELO_HOMEPAGE" "Source repository|TARVELO_REPOSITORY"
    "Help and reports|TARVELO_SUPPORT" "Maintainers|TARVELO_MAINTAINER_ADDRESS")
  string(REPLACE "|" ";" link "${link}")
  list(GET link 0 what)
  list(GET link 1 var)
  if(${var})
    string(APPEND links "- ${what}: ${${var}}\n")
  endif()
endforeach()
if(links)
  string(APPEND readme_text "\n## Links\n\n${links}")
endif()
file(WRITE "${readme}" "${readme_text}")

# The notices of each binary's link, and of all three for the bundle that
# carries them.
set(notices "${STAGE}/notices")
file(MAKE_DIRECTORY "${notices}")
tarvelo_write_notices("${notices}/linux-${ARCH}" text "${VERSION}"
  "tarvelo (Linux ${ARCH})" "${LINUX_MAP}")
tarvelo_write_notices("${notices}/linux-aarch64" text "${VERSION}"
  "tarvelo (Linux aarch64)" "${AARCH64_MAP}")
tarvelo_write_notices("${notices}/windows-${ARCH}" text "${VERSION}"
  "tarvelo.exe (Windows ${ARCH})" "${WINDOWS_MAP}")
tarvelo_write_notices("${notices}/bundle" text "${VERSION}"
  "server/tarvelo-${ARCH}" "${LINUX_MAP}" "server/tarvelo-aarch64" "${AARCH64_MAP}"
  "server/tarvelo.exe" "${WINDOWS_MAP}")

# The Linux archive of one processor's binary.
function(linux_archive machine binary strip)
  set(linux_name "tarvelo-${VERSION}-linux-${machine}")
  stage_folder(${linux_name} tarvelo "${strip}" "${binary}" tarvelo
    "${MAN_PAGE}" tarvelo.1 "${LICENSE_FILE}" LICENSE "${readme}" README.md
    "${notices}/linux-${machine}" THIRD_PARTY_NOTICES)
  run("${TAR}" --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
    "--mtime=@${SOURCE_DATE_EPOCH}" --file "${STAGE}/${linux_name}.tar" -C "${STAGE}" ${linux_name})
  run("${GZIP}" -9 -n "${STAGE}/${linux_name}.tar")
  file(RENAME "${STAGE}/${linux_name}.tar.gz" "${OUT_DIR}/${linux_name}.tar.gz")
endfunction()
linux_archive(${ARCH} "${LINUX_BINARY}" "${LINUX_STRIP}")
linux_archive(aarch64 "${AARCH64_BINARY}" "${AARCH64_STRIP}")

# zip writes DOS times, which are local: in UTC they are the epoch's. -X
# leaves out owners and extra time stamps; -D the folder entries.
# The texts end in .txt, which Windows opens with a double click; the README
# is a short one for Windows alone.
set(windows_name "tarvelo-${VERSION}-windows-${ARCH}")
file(READ "${WINDOWS_README}" windows_readme)
string(REPLACE "<version>" "${VERSION}" windows_readme "${windows_readme}")
if(links)
  string(APPEND windows_readme "\nLinks\n\n${links}")
endif()
file(WRITE "${STAGE}/windows-README.txt" "${windows_readme}")
stage_folder(${windows_name} tarvelo.exe "${WINDOWS_STRIP}"
  "${WINDOWS_BINARY}" tarvelo.exe "${LICENSE_FILE}" LICENSE.txt "${STAGE}/windows-README.txt" README.txt
  "${notices}/windows-${ARCH}" THIRD_PARTY_NOTICES.txt)
set(ENV{TZ} UTC)
execute_process(
  COMMAND "${ZIP}" -X -D -9 -q "${OUT_DIR}/${windows_name}.zip"
    ${windows_name}/LICENSE.txt ${windows_name}/README.txt
    ${windows_name}/THIRD_PARTY_NOTICES.txt ${windows_name}/tarvelo.exe
  WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zip ${windows_name}.zip failed (${result})")
endif()

# The one bundle: both Linux binaries and the launcher that starts the one the
# host's processor runs, which is its command; and tarvelo.exe, the command a
# Windows host takes from the manifest's platform_overrides.
run("${CMAKE_COMMAND}" -DNODE_HINT=${NODE_HINT} -DTOOL_DIR=${TOOL_DIR}
  -DSTAGE=${STAGE}/bundle -DLAUNCHER_SCRIPT=${LAUNCHER_SCRIPT}
  "-DMACHINE_SERVERS=${ARCH}|${LINUX_BINARY}|${LINUX_STRIP}|aarch64|${AARCH64_BINARY}|${AARCH64_STRIP}"
  -DSERVER=${WINDOWS_BINARY} -DSTRIP=${WINDOWS_STRIP}
  -DMANIFEST=${BUNDLE_MANIFEST} -DLICENSE_FILE=${LICENSE_FILE} -DICON=${ICON}
  -DNOTICES=${notices}/bundle
  -DSOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH}
  -DOUTPUT=${OUT_DIR}/${BUNDLE_NAME}.mcpb
  -P ${CMAKE_CURRENT_LIST_DIR}/pack_bundle.cmake)

foreach(deb IN ITEMS "${DEB}" "${AARCH64_DEB}")
  get_filename_component(deb_name "${deb}" NAME)
  file(COPY_FILE "${deb}" "${OUT_DIR}/${deb_name}")
endforeach()

# The static binaries hold the C library and the compilers' run-time code, so
# their bytes depend on the versions of the Debian packages that built them
# (a point release of libc6-dev changes them). Those versions are recorded, as
# Debian's .buildinfo does: the same record, the same bytes.
# The packages whose files the links took in are recorded whatever this list
# holds.
set(toolchain_packages binutils binutils-aarch64-linux-gnu binutils-mingw-w64-x86-64 cmake
  cpp-12 cpp-12-aarch64-linux-gnu dpkg dpkg-dev g++-12 g++-12-aarch64-linux-gnu
  g++-mingw-w64-x86-64-posix gcc-12 gcc-12-aarch64-linux-gnu gcc-12-cross-base
  gcc-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix-runtime gzip libc6-dev
  libc6-dev-arm64-cross libgcc-12-dev libgcc-12-dev-arm64-cross libstdc++-12-dev
  libstdc++-12-dev-arm64-cross linux-libc-dev-arm64-cross mingw-w64-x86-64-dev ninja-build
  nodejs tar zip)
foreach(map IN ITEMS "${LINUX_MAP}" "${AARCH64_MAP}" "${WINDOWS_MAP}")
  tarvelo_linked_components("${map}" linked)
  string(JSON count LENGTH "${linked}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON n LENGTH "${linked}" ${i} packages)
    math(EXPR n_last "${n} - 1")
    foreach(j RANGE ${n_last})
      string(JSON package GET "${linked}" ${i} packages ${j} package)
      list(APPEND toolchain_packages "${package}")
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES toolchain_packages)
list(SORT toolchain_packages)
find_program(DPKG_QUERY NAMES dpkg-query REQUIRED NO_CACHE)
# Packages that are not installed are left out (dpkg-query then exits with 1).
execute_process(
  COMMAND "${DPKG_QUERY}" -W "-f=\${binary:Package} \${Version}\n" ${toolchain_packages}
  OUTPUT_VARIABLE toolchain ERROR_QUIET)
if(NOT toolchain MATCHES "libc6-dev")
  message(FATAL_ERROR "dpkg-query found no libc6-dev: the toolchain record would be empty")
endif()
file(WRITE "${OUT_DIR}/tarvelo-${VERSION}-toolchain.txt"
  "# The Debian packages that built these files (dpkg-query -W)\n${toolchain}")

# The bill of materials: each binary as it ships (stripped, as in the archives
# and bundles) and what its link took in.
tarvelo_write_sbom("${OUT_DIR}/tarvelo-${VERSION}.cdx.json" "${VERSION}" "${SOURCE_DATE_EPOCH}"
  tarvelo-linux-${ARCH} "tarvelo for Linux ${ARCH}: tarvelo-${VERSION}-linux-${ARCH}.tar.gz, server/tarvelo-${ARCH} of ${BUNDLE_NAME}.mcpb"
  "${STAGE}/tarvelo-${VERSION}-linux-${ARCH}/tarvelo" "${LINUX_MAP}"
  tarvelo-linux-aarch64 "tarvelo for Linux aarch64: tarvelo-${VERSION}-linux-aarch64.tar.gz, server/tarvelo-aarch64 of ${BUNDLE_NAME}.mcpb"
  "${STAGE}/tarvelo-${VERSION}-linux-aarch64/tarvelo" "${AARCH64_MAP}"
  tarvelo-windows-${ARCH} "tarvelo.exe for Windows ${ARCH}: ${windows_name}.zip, server/tarvelo.exe of ${BUNDLE_NAME}.mcpb"
  "${STAGE}/${windows_name}/tarvelo.exe" "${WINDOWS_MAP}")

file(GLOB files RELATIVE "${OUT_DIR}" "${OUT_DIR}/tarvelo[-_]*")
list(SORT files)
set(sums "")
foreach(f IN LISTS files)
  file(SHA256 "${OUT_DIR}/${f}" hash)
  string(APPEND sums "${hash}  ${f}\n")
endforeach()
file(WRITE "${OUT_DIR}/SHA256SUMS" "${sums}")
message(STATUS "Release files in ${OUT_DIR}:\n${sums}")
