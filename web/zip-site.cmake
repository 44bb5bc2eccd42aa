# SPDX-License-Identifier: MIT
# Writes ZIP from the files of the folder SITE, in the order of their names,
# each dated as SOURCE_TIME (the packages' time script) says.
include(${SOURCE_TIME})
file(GLOB_RECURSE Files LIST_DIRECTORIES false RELATIVE ${SITE} ${SITE}/*)
list(SORT Files)
execute_process(COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/../packaging/write-zip.py ${ZIP} ${SITE}
                        ${Files} COMMAND_ERROR_IS_FATAL ANY)
