# SPDX-License-Identifier: MIT
# Run by cpack once it has made the ZIP. cpack takes the files in the order
# the file system lists them, which differs between two folders; the ZIP is
# made again from the same files, in the order of their names, every time in
# it SOURCE_DATE_EPOCH (which CPackOptions.cmake has set).
file(GLOB_RECURSE Files LIST_DIRECTORIES false RELATIVE ${CPACK_TOPLEVEL_DIRECTORY}
     ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT Files)
# The time as `cmake -E tar` reads it; TIMESTAMP gives SOURCE_DATE_EPOCH.
string(TIMESTAMP Time "%Y-%m-%d %H:%M:%S UTC" UTC)
foreach(Zip IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE ${Zip})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E tar cf ${Zip} --format=zip "--mtime=${Time}" --
            ${Files}
    WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
