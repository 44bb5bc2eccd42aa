#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packages the build's console library as its developers' .deb, as a
# packager would, and checks it: Debian's name and fields, its own
# description, labelled and laid out for the machine the build is for, every
# member owned by root, lintian-clean; and a program built against the
# unpacked package with the build's compiler runs.
# Arguments: the build folder, its C++ compiler, and the emulator that runs
# its programs, if any.
set -euo pipefail
build=$(cd "$1" && pwd)
compiler=$2
emulator=("${@:3}")
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# shellcheck source=packages.sh
source "$source/tests/packages/packages.sh"

triple=$("$compiler" -dumpmachine)
architecture=$(dpkg-architecture -t "$triple" -qDEB_HOST_ARCH 2>/dev/null)
multiarch=$(dpkg-architecture -t "$triple" -qDEB_HOST_MULTIARCH 2>/dev/null)
deb=$(make_package "$build/CPackDevConfig.cmake" "$work/package" \
  "libtextdialogue-dev_[0-9.]+_${architecture}\.deb")
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Architecture) == "$architecture" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Multi-Arch) == same ]] || fail "Multi-Arch: $(field Multi-Arch)"
[[ $(field Section) == libdevel ]] || fail "Section: $(field Section)"
[[ $(field Source) == console-dialogues ]] || fail "Source: $(field Source)"
[[ -z $(field Conflicts) ]] || fail "Conflicts: $(field Conflicts)"
[[ $(field Package) == libtextdialogue-dev ]] || fail "Package: $(field Package)"
check_deb "$deb" "$build" "$source"
description="console dialogue library for C++ (development files)
 A static library for small C++ programs that each run a question-and-answer
 dialogue at a text terminal: exact bytes through pipes and terminals, 16-bit
 number reads, and a run-time error end with its place and exit status.
 This package holds the header, the library, a CMake package, a pkg-config
 file and the manual page textdialogue(3)."
[[ $(field Description) == "$description" ]] || fail "Description: $(field Description)"

lib=usr/lib/$multiarch
expected="usr/include/textdialogue/console.hpp usr/include/textdialogue/version.hpp"
expected+=" $lib/cmake/textdialogue/textdialogue-config-version.cmake"
expected+=" $lib/cmake/textdialogue/textdialogue-config.cmake"
expected+=" $lib/cmake/textdialogue/textdialogue-targets-release.cmake"
expected+=" $lib/cmake/textdialogue/textdialogue-targets.cmake"
expected+=" $lib/libtextdialogue.a $lib/pkgconfig/textdialogue.pc"
expected+=" usr/share/doc/libtextdialogue-dev/changelog.gz usr/share/doc/libtextdialogue-dev/copyright"
expected+=" usr/share/man/man3/textdialogue.3.gz"
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort | tr '\n' ' ')
[[ $actual == "$expected " ]] || fail "the package holds: $actual; expected: $expected"
dpkg-deb -x "$deb" "$work/root"
cmp -s "$source/packaging/copyright" "$work/root/usr/share/doc/libtextdialogue-dev/copyright" ||
  fail "the copyright file is not the programs' package's"

lintian -I --fail-on error,warning,info "$deb" || fail "lintian"

# The package's own pkg-config file, found where it was unpacked, builds
# the example for the package's machine.
export PKG_CONFIG_LIBDIR=$work/root/$lib/pkgconfig
# shellcheck disable=SC2046 # pkg-config's flags are words
"$compiler" -std=c++20 -O2 $(pkg-config --cflags textdialogue) "$source/examples/clocktime/main.cpp" \
  "$source/examples/clocktime/clocktime.cpp" $(pkg-config --libs textdialogue) -static \
  -o "$work/clocktime" || fail "the example does not build against the package"
got=$("${emulator[@]}" "$work/clocktime" <<<"615" 2>&1; echo "status $?")
[[ $got == "Minutes since midnight? It is 10:15."$'\n'"status 0" ]] ||
  fail "the example built against the package wrote: $got"
echo "developers' package test passed"
