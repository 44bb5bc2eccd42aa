# SPDX-License-Identifier: MIT
# What developers install of the console library: the header folder, the
# archive, a CMake package and a pkg-config file, all in the component
# textdialogue-dev, which a plain `cmake --install` leaves out:
#   cmake --install BUILD --component textdialogue-dev --prefix PREFIX
include(CMakePackageConfigHelpers)

# Debian keeps each machine's libraries in a folder of their own, so that
# the -dev packages of several machines install side by side.
if(DEBIAN_MULTIARCH)
  set(DefaultLibDir lib/${DEBIAN_MULTIARCH})
else()
  set(DefaultLibDir ${CMAKE_INSTALL_LIBDIR})
endif()
set(TEXTDIALOGUE_INSTALL_LIBDIR ${DefaultLibDir}
    CACHE STRING "Where the console library, its CMake package and pkg-config file go")
set(PackageDir ${TEXTDIALOGUE_INSTALL_LIBDIR}/cmake/textdialogue)

# The target names its include folder once, in console/CMakeLists.txt.
install(
  TARGETS textdialogue
  EXPORT textdialogue-targets
  ARCHIVE DESTINATION ${TEXTDIALOGUE_INSTALL_LIBDIR} COMPONENT textdialogue-dev EXCLUDE_FROM_ALL)
install(DIRECTORY ${PublicHeaders} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT textdialogue-dev EXCLUDE_FROM_ALL)
install(EXPORT textdialogue-targets NAMESPACE textdialogue:: DESTINATION ${PackageDir}
        COMPONENT textdialogue-dev EXCLUDE_FROM_ALL)

set(Generated ${CMAKE_CURRENT_BINARY_DIR}/package)
configure_file(${CMAKE_CURRENT_LIST_DIR}/textdialogue-config.cmake.in
               ${Generated}/textdialogue-config.cmake COPYONLY)
# A program built against 1.x builds against any later 1.y.
write_basic_package_version_file(${Generated}/textdialogue-config-version.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${Generated}/textdialogue-config.cmake ${Generated}/textdialogue-config-version.cmake
        DESTINATION ${PackageDir} COMPONENT textdialogue-dev EXCLUDE_FROM_ALL)

# The pkg-config file finds the prefix from where it lies, so that any
# prefix given to `cmake --install` holds a working one.
string(REGEX REPLACE "[^/]+" ".." PcToPrefix ${TEXTDIALOGUE_INSTALL_LIBDIR}/pkgconfig)
configure_file(${CMAKE_CURRENT_LIST_DIR}/textdialogue.pc.in ${Generated}/textdialogue.pc @ONLY)
install(FILES ${Generated}/textdialogue.pc DESTINATION ${TEXTDIALOGUE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT textdialogue-dev EXCLUDE_FROM_ALL)
