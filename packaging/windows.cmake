# SPDX-License-Identifier: MIT
# One ZIP for Windows users: the programs, a README.txt and the licence,
# side by side in one folder. `cpack` in the build folder.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# README.txt lists every program with its manual page's summary, the names
# in a column.
set(Widest 0)
foreach(Program IN LISTS CONSOLE_PROGRAMS)
  string(LENGTH ${Program} Length)
  if(Length GREATER Widest)
    set(Widest ${Length})
  endif()
endforeach()
set(Lines)
foreach(Program IN LISTS CONSOLE_PROGRAMS)
  get_target_property(Summary ${Program} CONSOLE_SUMMARY)
  string(LENGTH ${Program} Length)
  math(EXPR Padding "${Widest} - ${Length} + 2")
  string(REPEAT " " ${Padding} Gap)
  list(APPEND Lines "  ${Program}.exe${Gap}${Summary}")
endforeach()
# Lines of a value keep their own line ends, so they are CR LF already.
list(JOIN Lines "\r\n" PROGRAM_LIST)

# Notepad on older Windows shows a file of LF line ends as one line.
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)

# Every time in the ZIP is SOURCE_DATE_EPOCH, as in the .deb.
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack-options.cmake.in
               ${CMAKE_BINARY_DIR}/CPackOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackOptions.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/sorted-zip.cmake)

include(CPack)

# The developers' ZIP, from the same build: the library's component, its own
# README.txt, the licence and the example program. `cpack --config CPackDevConfig.cmake`.
set(DevPackage textdialogue-dev)
set(DevSummary "console dialogue library for mingw-w64")
set(DevDescription "")
set(DevSettings "set(CPACK_PACKAGE_FILE_NAME ${DevPackage}-${PROJECT_VERSION}-windows-x64)")
configure_file(${CMAKE_CURRENT_LIST_DIR}/README-dev.txt.in ${CMAKE_BINARY_DIR}/dev/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/dev/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .
        COMPONENT ${DevPackage}-docs EXCLUDE_FROM_ALL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/clocktime DESTINATION examples
        COMPONENT ${DevPackage}-docs EXCLUDE_FROM_ALL)
configure_file(${CMAKE_CURRENT_LIST_DIR}/dev-package.cmake.in ${CMAKE_BINARY_DIR}/CPackDevConfig.cmake
               @ONLY)
