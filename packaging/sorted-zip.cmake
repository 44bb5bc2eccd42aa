# SPDX-License-Identifier: MIT
# Run by cpack once it has made the ZIP. cpack takes the files in the order
# the file system lists them, which differs between two folders, and writes
# each file's access and change times; the ZIP is made again from the same
# files, in the order of their names, dated SOURCE_DATE_EPOCH alone (which
# CPackOptions.cmake has set).
file(GLOB_RECURSE Files LIST_DIRECTORIES false RELATIVE ${CPACK_TOPLEVEL_DIRECTORY}
     ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT Files)
foreach(Zip IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/write-zip.py ${Zip}
                          ${CPACK_TOPLEVEL_DIRECTORY} ${Files} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
