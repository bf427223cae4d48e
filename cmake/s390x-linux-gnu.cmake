# Cross-builds big-endian IBM Z Linux programs with Debian's s390x GCC, run
# under qemu-s390x; scripts/install-deps --cross installs both. The project
# ships nothing for s390x: it is the build that keeps the byte-order-dependent
# paths of the JSON reader and writer honest on a big-endian processor.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TARVELO_CROSS_TRIPLE s390x-linux-gnu)
set(TARVELO_QEMU_NAME qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
