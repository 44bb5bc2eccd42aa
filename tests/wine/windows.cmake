# SPDX-License-Identifier: MIT
# The tests of the Windows build. The console's unit tests and the Windows
# side's own are built with the cross compiler and run under wine; the
# end-to-end tests are Linux programs (a build of their own, configured here)
# that run the .exe files under wine through pipes and a pseudo-terminal.
include(GoogleTest)
include(ExternalProject)

set(WinePrefix ${PROJECT_BINARY_DIR}/wineprefix)

include(support/googletest.cmake)

# The prefixes are made once, before any test, so that parallel first runs do
# not race to make them: one for the tests, one for those with a display.
# Without winemenubuilder, wine writes no menus or file types into the home
# folder; without mscoree and mshtml it offers no downloads.
foreach(Prefix ${WinePrefix} ${WinePrefix}-display)
  add_custom_command(
    OUTPUT ${Prefix}/system.reg
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${Prefix} WINEDEBUG=-all
            WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe= wine wineboot.exe --init
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${Prefix} wineserver --wait
    VERBATIM)
endforeach()
add_custom_target(wine-prefix ALL DEPENDS ${WinePrefix}/system.reg
                                          ${WinePrefix}-display/system.reg)

# One wine server for the whole run: when a prefix's last program ends its
# server ends too, and a program starting just then loses its connection.
# The first program starts wine's own services, which live as long as the
# server and keep what it had open: a test's output would stay open, and
# CTest would wait for it. So they start here, with nothing of CTest's.
# The server ends with the run, however the run ends: a watcher ends it once
# CTest (this test's parent) has gone, killed included.
add_test(NAME wine-server-start
         COMMAND sh -c [[wineserver --kill; wineserver --wait; exec </dev/null >/dev/null 2>&1
                         setsid sh -c 'tail --pid="$0" -f /dev/null; wineserver --kill' "$PPID" &
                         wineserver --persistent && wine cmd.exe /c exit]])
add_test(NAME wine-server-stop COMMAND sh -c [[wineserver --kill; wineserver --wait]])
set_tests_properties(wine-server-start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine-server-stop PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(wine-server-start wine-server-stop
                     PROPERTIES ENVIRONMENT
                                "WINEPREFIX=${WinePrefix};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=")

function(add_windows_test Name)
  add_executable(${Name} wine/${Name}.cpp)
  target_link_libraries(${Name} PRIVATE console gtest_main -static)
  target_compile_options(${Name} PRIVATE -Wno-restrict)
  add_dependencies(${Name} wine-prefix)
  gtest_discover_tests(${Name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES FIXTURES_REQUIRED wine)
endfunction()

add_windows_test(windows_test)

target_link_libraries(core_test PRIVATE core-test-platform gtest_main -static)
target_compile_options(core_test PRIVATE -Wno-restrict)
add_dependencies(core_test wine-prefix)
gtest_discover_tests(core_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES FIXTURES_REQUIRED wine)

# What the console-window tests run inside wine to type into a program's
# console and read its window.
add_executable(window_driver wine/window_driver.cpp)
target_link_options(window_driver PRIVATE -static)

# The library page's sessions are the example program's; the example built
# from the developers' ZIP is left in ExamplesDir.
set(ExamplesDir ${PROJECT_BINARY_DIR}/library-examples)
set(Example ${PROJECT_SOURCE_DIR}/examples/clocktime)
add_executable(clocktime ${Example}/main.cpp ${Example}/clocktime.cpp)
target_link_libraries(clocktime PRIVATE textdialogue::console -static)

ExternalProject_Add(
  wine-end-to-end
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/wine
  BINARY_DIR ${PROJECT_BINARY_DIR}/wine-end-to-end
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DWINE_PREFIX=${WinePrefix}
             -DPROGRAMS_INCLUDE_DIR=${CMAKE_CURRENT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
             -DPROGRAMS_LIST=${PROJECT_BINARY_DIR}/programs.txt
             -DWINDOW_DRIVER=$<TARGET_FILE:window_driver> -DEXAMPLE_PROGRAM=$<TARGET_FILE:clocktime>
             -DEXAMPLES_DIR=${ExamplesDir}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  DEPENDS ${CONSOLE_PROGRAMS} clocktime window_driver wine-prefix)
# Its tests are listed with this folder's own, so one CTest run holds all.
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
                                       ${PROJECT_BINARY_DIR}/wine-end-to-end/CTestTestfile.cmake)

add_test(NAME zip-package COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packages/zip_test.sh ${PROJECT_BINARY_DIR}
                                  ${CMAKE_OBJDUMP})
set_tests_properties(zip-package PROPERTIES FIXTURES_REQUIRED wine)
# It leaves the example programs it built where the example tests of the
# end-to-end build run them.
add_test(NAME dev-zip COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packages/dev_zip_test.sh ${PROJECT_BINARY_DIR}
                              ${ExamplesDir} ${CMAKE_CXX_COMPILER} ${CMAKE_NM} ${CMAKE_OBJDUMP}
                              ${CMAKE_READELF})
set_tests_properties(dev-zip PROPERTIES FIXTURES_REQUIRED wine FIXTURES_SETUP library-examples)
# Packaging builds the preinstall target first: never two at once.
set_tests_properties(zip-package dev-zip PROPERTIES RESOURCE_LOCK cpack)
add_test(NAME reproducible-build COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/packages/reproducible_test.sh
                                          windows-package)
