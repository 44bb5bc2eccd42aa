# SPDX-License-Identifier: MIT
# One .deb of the programs and their manual pages: `cpack` in the build
# folder. The package's own documents are installed only into the package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small interactive console dialogues")
set(CPACK_PACKAGE_DESCRIPTION
    "Programs that each run one short question-and-answer dialogue at a\ntext terminal:")
# One indented line per program, shown as it is; cpack trims the last line of
# its leading blanks unless a line end follows it.
foreach(Program IN LISTS CONSOLE_PROGRAMS)
  get_target_property(Summary ${Program} CONSOLE_SUMMARY)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n  ${Program}: ${Summary}")
endforeach()
string(APPEND CPACK_PACKAGE_DESCRIPTION "\n")
set(CPACK_PACKAGE_CONTACT "${MAINTAINERS}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian's mail autoresponder is also /usr/bin/vacation: apt is to offer the
# choice before it changes anything. Never Replaces: its files are not ours.
set(CPACK_DEBIAN_PACKAGE_CONFLICTS vacation)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The architecture the programs are built for, in Debian's names; cpack would
# take the build machine's.
if(DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DEBIAN_ARCHITECTURE})
elseif(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Statically linked programs depend on no shared library.
if(TEXTDIALOGUE_PROGRAMS_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(PackageDocs ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
configure_gzipped(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/changelog
                  package-changelog)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${PackageDocs} COMPONENT package-docs EXCLUDE_FROM_ALL)
# Static linking is deliberate (start-up cost); the override says so to lintian,
# in the one form lintian sees here: a static PIE looks to it like a shared
# library lacking its prerequisites, a fixed-address program like what it is.
if(TEXTDIALOGUE_HARDENING_STATIC_PIE)
  set(LINTIAN_TAG shared-library-lacks-prerequisites)
else()
  set(LINTIAN_TAG statically-linked-binary)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/lintian-overrides.in ${CMAKE_BINARY_DIR}/lintian-overrides
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${PROJECT_NAME}
        COMPONENT package-docs EXCLUDE_FROM_ALL)
# The package holds what `cmake --install` installs, and the documents.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};package-docs;/")

# Every time in the package is SOURCE_DATE_EPOCH, the last commit's time
# unless the packager gives one, so that one commit gives one package.
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack-options.cmake.in
               ${CMAKE_BINARY_DIR}/CPackOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackOptions.cmake)

include(CPack)

# The developers' package: Debian names a static library's by the library,
# and it installs beside those of other machines (Multi-Arch: same), which
# cpack cannot say: the field is added once the package is made.
set(DevPackage libtextdialogue-dev)
set(DevSummary "console dialogue library for C++ (development files)")
set(DevDescription
    "A static library for small C++ programs that each run a question-and-answer\n\
dialogue at a text terminal: exact bytes through pipes and terminals, 16-bit\n\
number reads, and a run-time error end with its place and exit status.\n\
This package holds the header, the library, a CMake package, a pkg-config\n\
file and the manual page textdialogue(3).\n")
set(DevSettings
    "set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_CONFLICTS)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${PROJECT_NAME})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_POST_BUILD_SCRIPTS \"${CMAKE_CURRENT_LIST_DIR}/multi-arch.cmake\")")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${DevPackage} COMPONENT ${DevPackage}-docs
        EXCLUDE_FROM_ALL)
configure_file(${CMAKE_CURRENT_LIST_DIR}/dev-package.cmake.in ${CMAKE_BINARY_DIR}/CPackDevConfig.cmake
               @ONLY)
