# SPDX-License-Identifier: MIT
# Linux on 64-bit IBM Z, big-endian, run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CrossTriple s390x-linux-gnu)
set(CrossEmulator qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
