# SPDX-License-Identifier: MIT
# Linux on 64-bit Arm, run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CrossTriple aarch64-linux-gnu)
set(CrossEmulator qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
