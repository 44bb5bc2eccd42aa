# SPDX-License-Identifier: MIT
# Linux on 32-bit x86; an x86-64 host runs it as it is.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CrossTriple i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
