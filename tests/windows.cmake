# The tests of the Windows build. The console's unit tests and the Windows
# side's own are built with the cross compiler and run under wine; the
# end-to-end tests are Linux programs (a build of their own, configured here)
# that run the .exe files under wine through pipes and a pseudo-terminal.
include(GoogleTest)
include(ExternalProject)

set(WinePrefix ${PROJECT_BINARY_DIR}/wineprefix)

# GoogleTest from Debian's source, without the project's warnings.
get_directory_property(Options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(INSTALL_GTEST OFF)
set(BUILD_GMOCK OFF)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${Options}")

# The prefixes are made once, before any test, so that parallel first runs do
# not race to make them: one for the tests, one for those with a display.
foreach(Prefix ${WinePrefix} ${WinePrefix}-display)
  add_custom_command(
    OUTPUT ${Prefix}/system.reg
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${Prefix} WINEDEBUG=-all
            WINEDLLOVERRIDES=mscoree,mshtml= wine wineboot.exe --init
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${Prefix} wineserver --wait
    VERBATIM)
endforeach()
add_custom_target(wine-prefix ALL DEPENDS ${WinePrefix}/system.reg
                                          ${WinePrefix}-display/system.reg)

function(add_windows_test Name)
  add_executable(${Name} ${Name}.cpp)
  target_link_libraries(${Name} PRIVATE console gtest_main -static)
  target_compile_options(${Name} PRIVATE -Wno-restrict)
  add_dependencies(${Name} wine-prefix)
  gtest_discover_tests(${Name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

add_windows_test(windows_test)

ExternalProject_Add(
  wine-end-to-end
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/wine
  BINARY_DIR ${PROJECT_BINARY_DIR}/wine-end-to-end
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
             -DWINE_PREFIX=${WinePrefix}
             -DVACATION_PROGRAM=$<TARGET_FILE:vacation>
             -DSPORTPICK_PROGRAM=$<TARGET_FILE:sportpick>
             -DSTRICTMAX_PROGRAM=$<TARGET_FILE:strictmax>
             -DEITHERMAX_PROGRAM=$<TARGET_FILE:eithermax>
             -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  DEPENDS vacation sportpick strictmax eithermax wine-prefix)
# Its tests are listed with this folder's own, so one CTest run holds all.
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
                                       ${PROJECT_BINARY_DIR}/wine-end-to-end/CTestTestfile.cmake)

add_test(NAME zip-package COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/zip_test.sh ${PROJECT_BINARY_DIR}
                                  ${CMAKE_OBJDUMP})
