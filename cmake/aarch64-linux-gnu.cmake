# Cross-builds 64-bit ARM Linux programs with Debian's aarch64 GCC, run under
# qemu-aarch64; scripts/install-deps --cross installs both.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TARVELO_CROSS_TRIPLE aarch64-linux-gnu)
set(TARVELO_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
