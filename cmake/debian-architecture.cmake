# SPDX-License-Identifier: MIT
# The machine that is built for, in Debian's names: DEBIAN_ARCHITECTURE (the
# packages' label) and DEBIAN_MULTIARCH (its library folder's name). Both are
# empty for a machine Debian has no name for here.
set(DebianMachines x86_64=amd64=x86_64-linux-gnu aarch64=arm64=aarch64-linux-gnu
                   s390x=s390x=s390x-linux-gnu i686=i386=i386-linux-gnu)
list(FILTER DebianMachines INCLUDE REGEX "^${CMAKE_SYSTEM_PROCESSOR}=")
set(DEBIAN_ARCHITECTURE)
set(DEBIAN_MULTIARCH)
if(DebianMachines AND CMAKE_SYSTEM_NAME STREQUAL Linux)
  string(REPLACE "=" ";" DebianMachines ${DebianMachines})
  list(GET DebianMachines 1 DEBIAN_ARCHITECTURE)
  list(GET DebianMachines 2 DEBIAN_MULTIARCH)
endif()
