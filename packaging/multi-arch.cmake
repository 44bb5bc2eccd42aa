# SPDX-License-Identifier: MIT
# Run by cpack once it has made the developers' .deb: adds "Multi-Arch: same"
# after its Architecture field, and packs it again from the same files with
# the same times (SOURCE_DATE_EPOCH, which CPackOptions.cmake has set).
foreach(Deb IN LISTS CPACK_PACKAGE_FILES)
  set(Tree ${CPACK_TOPLEVEL_DIRECTORY}/multi-arch)
  file(REMOVE_RECURSE ${Tree})
  execute_process(COMMAND dpkg-deb -R ${Deb} ${Tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${Tree}/DEBIAN/control Control)
  string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*\n)" "\\1\\2Multi-Arch: same\n" Control
                       "${Control}")
  file(WRITE ${Tree}/DEBIAN/control "${Control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${Tree} ${Deb} OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${Tree})
endforeach()
