# SPDX-License-Identifier: MIT
# What a program needs outside its folder besides its line in the list, by
# program and by family: a missing piece stops the configure, naming the
# file to write. The tests, the fuzzers and the benchmark then find them by
# the family's name.
function(check_program_pieces)
  set(Missing)
  file(READ ${PROJECT_SOURCE_DIR}/README.md Readme)
  foreach(Program IN LISTS CONSOLE_PROGRAMS)
    get_target_property(Family ${Program} CONSOLE_FAMILY)
    string(FIND "${Readme}" "```console\n$ ${Program}\n" Example)
    if(Example EQUAL -1)
      string(APPEND Missing "\n  README.md: an example session of ${Program}, a ```console "
                            "block whose first line is \"$ ${Program}\"")
    endif()
    set(Of "of the family ${Family}, of ${Program}")
    foreach(Piece IN ITEMS "tests/families/${Family}.json|the cases ${Of}"
                           "tests/fuzz/${Family}_fuzz.cpp|the fuzz oracle ${Of}"
                           "bench/baseline/${Family}.c|the benchmark baseline ${Of}")
      string(REPLACE "|" ";" Piece "${Piece}")
      list(GET Piece 0 File)
      list(GET Piece 1 What)
      if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${File})
        string(APPEND Missing "\n  ${File}: ${What}")
      endif()
    endforeach()
    file(GLOB Seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${Family}/*)
    if(NOT Seeds)
      string(APPEND Missing "\n  tests/fuzz/corpus/${Family}/: the fuzz seeds ${Of}, "
                            "one input a file")
    endif()
  endforeach()
  if(Missing)
    message(FATAL_ERROR "These files are missing (see \"Adding a program\" in "
                        "docs/developing.md):${Missing}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
endfunction()
