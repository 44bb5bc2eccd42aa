# SPDX-License-Identifier: MIT
# GoogleTest from Debian's source, built with the build's own compiler: a
# cross compiler has no GoogleTest of its own. Built without the project's
# warnings; its targets are named as find_package(GTest) names them.
get_directory_property(Options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(INSTALL_GTEST OFF)
set(BUILD_GMOCK OFF)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${Options}")
