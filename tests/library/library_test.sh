#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the console library from the build into a fresh prefix, as a
# developer would, and checks what is there: the files, an archive whose
# interface is the console's namespace alone, machine code that any linker
# takes, hardened as the programs are, and a header that compiles on its own.
# Then builds the example program against it in each way a user would (the
# CMake package, pkg-config and a plain compiler command, the source tree as
# a subproject), with g++ and with clang++, into OUT/<way>-<compiler>/, where
# the example tests run them; takes the tree into parent projects whose own
# options share the library's old names; and builds a program of its own
# outside the tree (outside/) in four ways with each compiler, and runs its
# rows.
# Usage: library_test.sh BUILD OUT
set -euo pipefail
export LC_ALL=C
build=$(cd "$1" && pwd)
out=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --component textdialogue-dev --prefix "$prefix" >/dev/null
libdir=lib/$(gcc -print-multiarch)
expected="include/textdialogue/console.hpp include/textdialogue/version.hpp"
expected+=" $libdir/cmake/textdialogue/textdialogue-config-version.cmake"
expected+=" $libdir/cmake/textdialogue/textdialogue-config.cmake"
expected+=" $libdir/cmake/textdialogue/textdialogue-targets-release.cmake"
expected+=" $libdir/cmake/textdialogue/textdialogue-targets.cmake"
expected+=" $libdir/libtextdialogue.a $libdir/pkgconfig/textdialogue.pc share/man/man3/textdialogue.3.gz"
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
[[ $actual == "$expected " ]] || fail "installed: $actual; expected: $expected"
archive=$prefix/$libdir/libtextdialogue.a
targets=$prefix/$libdir/cmake/textdialogue/textdialogue-targets.cmake
# The users' definitions are theirs: the console's own stay inside it.
! grep -q INTERFACE_COMPILE_DEFINITIONS "$targets" || fail "the imported target defines macros"
includes=$(sed -n 's/^ *INTERFACE_INCLUDE_DIRECTORIES "\(.*\)"$/\1/p' "$targets")
# shellcheck disable=SC2016 # CMake's variable, as the file says it
[[ $includes == '${_IMPORT_PREFIX}/include' ]] || fail "the imported target's include folders: $includes"

bash "$source/tests/library/archive_check.sh" "$archive" nm objdump readelf

# The package is found for a request of the same major version, at most its
# own, and for no other.
version=$(sed -n 's/^#define TEXTDIALOGUE_VERSION "\(.*\)"$/\1/p' "$prefix/include/textdialogue/version.hpp")
major=${version%%.*}
# The version says the same wherever a user reads it: the numeric macros as
# a compiler sees them, the string, pkg-config, and the project's own.
macros=$(printf '#include <textdialogue/version.hpp>\n%s\n' TEXTDIALOGUE_VERSION_MAJOR \
  TEXTDIALOGUE_VERSION_MINOR TEXTDIALOGUE_VERSION_PATCH | g++ -E -P -I"$prefix/include" -x c++ - |
  tr -d ' ' | grep . | paste -sd.)
[[ $macros == "$version" ]] || fail "the numeric version macros say $macros, the string $version"
project=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ $version == "$project" ]] || fail "the header says version $version, the project $project"
modversion=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --modversion textdialogue)
[[ $modversion == "$version" ]] || fail "pkg-config says version $modversion, the header $version"
mkdir -p "$work/versions"
for request in "$major found" "$version found" "$major.0 found" "$((major + 1)) refused" \
  "$((major - 1)) refused" "$((major - 1)).9 refused" "$major.99 refused"; do
  read -r wanted outcome <<<"$request"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(versions LANGUAGES CXX)\nfind_package(textdialogue %s CONFIG REQUIRED)\n' \
    "$wanted" >"$work/versions/CMakeLists.txt"
  got=found
  cmake -S "$work/versions" -B "$work/versions/build-$wanted" -DCMAKE_PREFIX_PATH="$prefix" \
    >/dev/null 2>&1 || got=refused
  [[ $got == "$outcome" ]] || fail "a request for version $wanted of $version is $got"
done

# The header needs nothing but itself and the standard library.
for compiler in g++ clang++; do
  for header in console version; do
    echo "#include <textdialogue/$header.hpp>" |
      "$compiler" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$prefix/include" \
        -x c++ - || fail "$header.hpp alone does not compile cleanly with $compiler"
  done
  # Position-independent throughout: it links into a shared object.
  "$compiler" -shared -o "$work/whole.so" -Wl,--whole-archive "$archive" -Wl,--no-whole-archive ||
    fail "the archive does not link into a shared object with $compiler"
done

# The command the build ran for File, from a compile_commands.json.
compile_command() {
  python3 -c 'import json, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith(sys.argv[2]):
        print(entry["command"])' "$1" "$2"
}

# A compile command's options, less those that say where headers are.
options() {
  # shellcheck disable=SC2086 # a command's words
  set -- $1
  while (($# > 0)); do
    case $1 in
      -isystem | -I) shift ;;
      -I*) ;;
      *) echo "$1" ;;
    esac
    shift
  done
}

example=$source/examples/clocktime
# The command that the library's page gives to build the example (its
# output is put elsewhere).
page_command=$(awk '/^\.\\" command in examples\/clocktime$/ { getline; on = 1; next }
  on && /^\.EE$/ { exit } on' "$source/console/textdialogue.3.in" | sed 's/\\-/-/g; s/\\e$//' |
  tr '\n' ' ')
[[ $page_command == "c++ "* ]] || fail "the library's page gives no command: $page_command"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
rm -rf "$out"
for compiler in g++ clang++; do
  # The CMake package, found through the prefix; the target brings C++20.
  folder=$work/find-package-$compiler
  cmake -S "$example" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  cmake --build "$folder" >/dev/null
  (cd "$folder" && ctest --output-on-failure >/dev/null) || fail "the example's own test fails"
  packaged=$(compile_command "$folder/compile_commands.json" clocktime.cpp)
  [[ $packaged =~ -std=(gnu|c)\+\+20 ]] || fail "the package's target does not ask for C++20: $packaged"
  mkdir -p "$out/find-package-$compiler"
  cp "$folder/clocktime" "$out/find-package-$compiler/"

  # pkg-config and one compiler command: the page's, in the example's folder.
  mkdir -p "$out/pkg-config-$compiler"
  (cd "$example" && eval "$compiler${page_command#c++}" -o "$out/pkg-config-$compiler/clocktime") ||
    fail "the page's command fails with $compiler: $page_command"

  # The source tree within the example's project: the library alone is
  # built, and none of its options reach the example.
  folder=$work/subproject-$compiler
  cmake -S "$example" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" \
    -DTEXTDIALOGUE_SOURCE="$source" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  cmake --build "$folder" >/dev/null
  # The example is compiled as with the installed package, but for where
  # the header is found.
  command=$(compile_command "$folder/compile_commands.json" clocktime.cpp)
  [[ $(options "$command") == "$(options "$packaged")" ]] ||
    fail "the library's options reach the example: $command; with the package: $packaged"
  built=$(cd "$folder" && find . -type f \( -name '*.a' -o -perm -u+x \) ! -path '*/CMakeFiles/*' |
    sed 's|^\./||' | sort | tr '\n' ' ')
  [[ $built == "clocktime clocktime_test textdialogue/console/libtextdialogue.a " ]] ||
    fail "as a subproject it built more than the library: $built"
  ! find "$folder" -name 'CPack*Config.cmake' | grep -q . || fail "as a subproject it set up packages"
  tests=$(cd "$folder" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p' | tr '\n' ' ')
  [[ $tests == "clocktime_test " ]] || fail "as a subproject it added tests: $tests"
  mkdir -p "$out/subproject-$compiler"
  cp "$folder/clocktime" "$out/subproject-$compiler/"
done
# FetchContent takes the tree as add_subdirectory does (here from its folder,
# where a user's project would name a repository).
folder=$work/fetch-content
mkdir -p "$folder"
cat >"$folder/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(fetching LANGUAGES CXX)
include(FetchContent)
FetchContent_Declare(textdialogue SOURCE_DIR "$source")
FetchContent_MakeAvailable(textdialogue)
add_executable(clocktime "$example/main.cpp" "$example/clocktime.cpp")
target_link_libraries(clocktime PRIVATE textdialogue::console)
EOF
cmake -S "$folder" -B "$folder/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$folder/build" >/dev/null
got=$("$folder/build/clocktime" <<<"615")
[[ $got == "Minutes since midnight? It is 10:15." ]] || fail "fetched with FetchContent, it wrote: $got"
! find "$folder/build" -name vacation -type f | grep -q . || fail "FetchContent built the programs"

# Parent projects that take the tree with add_subdirectory: one with options
# of its own named as the library's once were (WARNINGS_AS_ERRORS=ON,
# PROGRAMS_STATIC=OFF), tests (BUILD_TESTING) and BUILD_FUZZERS on; the same
# without the tree; and a plain one.
parents=$work/parents
mkdir -p "$parents/own" "$parents/none" "$parents/plain"
cat >"$parents/none/CMakeLists.txt" <<'END'
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
option(WARNINGS_AS_ERRORS "The parent's own" ON)
option(PROGRAMS_STATIC "The parent's own" OFF)
include(CTest)
set(BUILD_FUZZERS ON)
END
{ cat "$parents/none/CMakeLists.txt"; echo "add_subdirectory(\"$source\" textdialogue)"; } >"$parents/own/CMakeLists.txt"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(parent LANGUAGES CXX)\nadd_subdirectory("%s" textdialogue)\n' \
  "$source" >"$parents/plain/CMakeLists.txt"
for parent in own none plain; do
  cmake -S "$parents/$parent" -B "$parents/$parent/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null 2>&1 || fail "the parent project $parent does not configure"
done
# The names in a build's cache.
cache_names() {
  sed -n 's/^\([^#/][^:=]*\)[:=].*/\1/p' "$1/CMakeCache.txt" | sort -u
}
# What the tree adds to the parent's cache: entries of its own, and CMake's
# (of CMake's modules and of the project command).
gained=$(comm -13 <(cache_names "$parents/none/build") <(cache_names "$parents/own/build") |
  grep -Ev '^(TEXTDIALOGUE_|CMAKE_|_GNUInstallDirs_|console-dialogues_(BINARY_DIR|SOURCE_DIR|IS_TOP_LEVEL)$)' |
  tr '\n' ' ' || true)
[[ -z $gained ]] || fail "as a subproject the tree adds to the parent's cache: $gained"
# The library's compile commands, each build's folder named alike.
library_commands() {
  python3 -c 'import json, sys
for entry in sorted(json.load(open(sys.argv[1] + "/compile_commands.json")), key=lambda e: e["file"]):
    if "/textdialogue.dir/" in entry["command"]:
        print(entry["command"].replace(sys.argv[1], "BUILD"))' "$1"
}
plain=$(library_commands "$parents/plain/build")
[[ -n $plain ]] || fail "the plain parent compiles no library"
[[ $(library_commands "$parents/own/build") == "$plain" ]] ||
  fail "the parent's options change the library's: $(library_commands "$parents/own/build"); plain: $plain"
# Hardened as the programs are, whatever the parent says.
read -ra hardening < <(sed -n 's/^compile //p' "$build/program-flags.txt")
for flag in "${hardening[@]}"; do
  [[ " $plain " == *" $flag "* ]] || fail "as a subproject the library is built without $flag: $plain"
done
tests=$(cd "$parents/own/build" && ctest -N | sed -n 's/^Total Tests: //p')
[[ $tests == 0 ]] || fail "with the parent's BUILD_TESTING on the tree added $tests tests"
# The list of targets, as the Makefiles give it: it names the library's own
# target, so a list that could not be had or read fails here, not below.
targets=$(cmake --build "$parents/own/build" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
grep -qx textdialogue <<<"$targets" || fail "the parent's list of targets names no textdialogue"
added=$(grep -Ev '^(all|clean|depend|edit_cache|rebuild_cache|list_install_components|install(/.*)?|test|textdialogue|Continuous.*|Experimental.*|Nightly.*|.*\.(o|i|s))$' <<<"$targets" |
  tr '\n' ' ' || true)
[[ -z $added ]] || fail "with the parent's BUILD_TESTING and BUILD_FUZZERS on the tree added targets: $added"

# A program of one's own outside the tree, built against the installed
# package with the CMake package and with pkg-config, and with the source
# as a subproject and fetched from a repository (a local one, which
# FetchContent clones as it would a remote one); its rows run in each.
outside=$source/tests/library/outside
repository=$work/textdialogue-repository
mkdir -p "$repository"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # What a commit of the tree as it is now would hold.
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -C "$repository" -xf -
else
  tar -C "$source" --exclude=./build -cf - . | tar -C "$repository" -xf -
fi
git -C "$repository" init -q -b main
git -C "$repository" add -A
git -C "$repository" -c user.name=test -c user.email=test@example.invalid commit -qm "the library"
for compiler in g++ clang++; do
  for way in find-package pkg-config subproject fetch-content; do
    folder=$work/party-$way-$compiler
    case $way in
      pkg-config)
        mkdir -p "$folder"
        # shellcheck disable=SC2046 # pkg-config's words
        "$compiler" -std=c++20 -Wall -Wextra -Werror $(pkg-config --cflags textdialogue) \
          "$outside/party_test.cpp" "$outside/party.cpp" $(pkg-config --libs textdialogue) -pthread \
          -o "$folder/party_test" || fail "the program outside does not build with pkg-config and $compiler"
        ;;
      *)
        case $way in
          find-package) found=(-DCMAKE_PREFIX_PATH="$prefix") ;;
          subproject) found=(-DTEXTDIALOGUE_SOURCE="$source") ;;
          fetch-content) found=(-DTEXTDIALOGUE_REPOSITORY="file://$repository") ;;
        esac
        cmake -S "$outside" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" \
          "${found[@]}" >/dev/null || fail "the program outside does not configure ($way, $compiler)"
        cmake --build "$folder" >/dev/null || fail "the program outside does not build ($way, $compiler)"
        ;;
    esac
    "$folder/party_test" 2>"$folder/rows.txt" || {
      cat "$folder/rows.txt" >&2
      fail "the program outside fails its rows ($way, $compiler)"
    }
  done
done
echo "library test passed"
