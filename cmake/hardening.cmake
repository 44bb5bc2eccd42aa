# SPDX-License-Identifier: MIT
# The statically linked programs are hardened as a distribution's packages
# are: position-independent, so that their addresses change at every run, yet
# still with no dynamic loader to pay for at start-up (a static PIE); a stack
# protector; the C library's checked variants of its calls; control-flow
# protection where the processor has it; and relocations made read-only once
# they are all done at start. Each flag is taken only where the compiler or
# linker takes it, so that every target still builds.
#
# Sets PROGRAM_LINK_OPTIONS, with which each program is linked, and writes
# program-flags.txt, from which the benchmark builds its C baselines alike.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

set(PROGRAM_LINK_OPTIONS)
if(TEXTDIALOGUE_PROGRAMS_STATIC)
  set(PROGRAM_LINK_OPTIONS -static)
endif()
# The sanitizer and fuzzer builds link dynamically and keep their own flags;
# Windows executables get address randomisation from the linker already.
if(NOT TEXTDIALOGUE_PROGRAMS_STATIC OR WIN32)
  return()
endif()

# Compile options for every configuration, and those that need optimisation.
set(Compile)
set(Fortify)

set(CMAKE_REQUIRED_FLAGS -fPIE)
check_linker_flag(CXX -static-pie TEXTDIALOGUE_HARDENING_STATIC_PIE)
unset(CMAKE_REQUIRED_FLAGS)
if(TEXTDIALOGUE_HARDENING_STATIC_PIE)
  list(APPEND Compile -fPIE)
  set(PROGRAM_LINK_OPTIONS -static-pie)
endif()

foreach(Flag -fstack-protector-strong -fcf-protection)
  string(MAKE_C_IDENTIFIER "TEXTDIALOGUE_HARDENING${Flag}" Result)
  check_cxx_compiler_flag(${Flag} ${Result})
  if(${Result})
    list(APPEND Compile ${Flag})
  endif()
endforeach()

# Level 3 also checks sizes known only at run time; the C library says which
# level it took. The checks need optimisation, so Debug builds go without.
foreach(Level 3 2)
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${Level}")
  check_cxx_source_compiles(
    "#include <cstring>
     #if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < ${Level}
     #error level not taken
     #endif
     int main() {}"
    TEXTDIALOGUE_HARDENING_FORTIFY_${Level})
  unset(CMAKE_REQUIRED_FLAGS)
  if(TEXTDIALOGUE_HARDENING_FORTIFY_${Level})
    set(Fortify -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${Level})
    break()
  endif()
endforeach()

check_linker_flag(CXX -Wl,-z,relro,-z,now TEXTDIALOGUE_HARDENING_RELRO_NOW)
if(TEXTDIALOGUE_HARDENING_RELRO_NOW)
  list(APPEND PROGRAM_LINK_OPTIONS -Wl,-z,relro,-z,now)
endif()

add_compile_options(${Compile} "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${Fortify}>")
list(JOIN Compile " " CompileLine)
list(JOIN Fortify " " FortifyLine)
list(JOIN PROGRAM_LINK_OPTIONS " " LinkLine)
file(WRITE ${PROJECT_BINARY_DIR}/program-flags.txt
     "compile ${CompileLine} ${FortifyLine}\nlink ${LinkLine}\n")
