# What the Linux cross toolchains share: Debian's cross GCC for the triple that
# the including file names (TARVELO_CROSS_TRIPLE), a static link as the x86-64
# release has, and the target's programs run through Debian's qemu-user
# emulator, named explicitly so that no binfmt registration is needed.
#
# The test presets of these builds leave out the black-box tests that measure
# or limit the process rather than the server, since under qemu-user the
# process is the emulator: its resident memory (ProcessMemory), and its
# address-space, thread and descriptor limits (ProcessFaults/Scarce,
# ProcessFaults.ZoneIsLoadedBeforeDescriptorsRunShort). Left out too:
# ProcessFaults.StopSignalsFinishTheLineUnderWay, which under qemu-user on a
# loaded machine sometimes sees its 3 MB line under way end short (2.7 of 3 MB,
# then the expected stop): not yet traced to the emulator or to the server, so
# until it is, the native builds alone check it.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TARVELO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TARVELO_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVELO_CROSS_TRIPLE})
# Programs (qemu, node, lintian) are the build machine's; libraries and headers the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TARVELO_QEMU ${TARVELO_QEMU_NAME})
if(NOT TARVELO_QEMU)
  message(FATAL_ERROR "${TARVELO_QEMU_NAME} was not found: install qemu-user (scripts/install-deps --cross)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVELO_QEMU})
