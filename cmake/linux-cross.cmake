# SPDX-License-Identifier: MIT
# Cross-compiles for another Linux machine with Debian's cross compilers
# (g++-<triple>), for the toolchain file that sets CrossTriple and
# CMAKE_SYSTEM_PROCESSOR and includes this one. What is built runs under
# qemu-user when the host cannot run it itself; nothing is set up for it
# (binfmt_misc), so every run names the emulator.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${CrossTriple}-gcc)
set(CMAKE_CXX_COMPILER ${CrossTriple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CrossTriple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(DEFINED CrossEmulator)
  find_program(CrossEmulatorPath ${CrossEmulator} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CrossEmulatorPath})
endif()
