#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packages the Windows build's console library as its developers' ZIP and
# checks it: what it holds, its texts in CR LF, an archive whose interface
# is the console's namespace alone; then builds the example program from
# the ZIP against it in each way its README gives (the CMake package,
# pkg-config, the compiler alone) and as a subproject of the source tree,
# and runs each under wine through pipes; leaves them in OUT/<way>/ for the
# example tests, which run them on a terminal too.
# Usage: dev_zip_test.sh BUILD OUT CXX NM OBJDUMP READELF (the toolchain's)
set -euo pipefail
export LC_ALL=C
build=$(cd "$1" && pwd)
out=$2
compiler=$3
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=packages.sh
source "$source/tests/packages/packages.sh"

zip=$(make_package "$build/CPackDevConfig.cmake" "$work/package" "textdialogue-dev-[0-9.]+-windows-x64\.zip")
folder=$(basename "$zip" .zip)
expected=""
for file in LICENSE.txt README.txt examples/clocktime/CMakeLists.txt examples/clocktime/clocktime.cpp \
  examples/clocktime/clocktime.hpp examples/clocktime/clocktime_test.cpp examples/clocktime/main.cpp \
  include/textdialogue/console.hpp include/textdialogue/version.hpp \
  lib/cmake/textdialogue/textdialogue-config-version.cmake \
  lib/cmake/textdialogue/textdialogue-config.cmake \
  lib/cmake/textdialogue/textdialogue-targets-release.cmake \
  lib/cmake/textdialogue/textdialogue-targets.cmake lib/libtextdialogue.a \
  lib/pkgconfig/textdialogue.pc; do
  expected+="$folder/$file "
done
actual=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
[[ $actual == "$expected" ]] || fail "zip holds: $actual; expected: $expected"
unzip -q "$zip" -d "$work/root"
root=$work/root/$folder

check_crlf "$root/README.txt" "$root/LICENSE.txt"
! grep -q INTERFACE_COMPILE_DEFINITIONS "$root/lib/cmake/textdialogue/textdialogue-targets.cmake" ||
  fail "the imported target defines the console's Windows macros for its users"
bash "$source/tests/library/archive_check.sh" "$root/lib/libtextdialogue.a" "${@:4}"

example=$root/examples/clocktime
toolchain=$source/cmake/mingw-w64-x86_64.cmake
rm -rf "$out"
mkdir -p "$out"/{find-package,pkg-config,compiler,subproject}
cmake -S "$example" -B "$work/find-package" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS=-static \
  -Dtextdialogue_DIR="$root/lib/cmake/textdialogue" >/dev/null
cmake --build "$work/find-package" >/dev/null
cp "$work/find-package/clocktime.exe" "$work/find-package/clocktime_test.exe" "$out/find-package/"
cmake -S "$example" -B "$work/subproject" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXE_LINKER_FLAGS=-static -DTEXTDIALOGUE_SOURCE="$source" >/dev/null
cmake --build "$work/subproject" >/dev/null
cp "$work/subproject/clocktime.exe" "$out/subproject/"
# The README's commands, with this folder and the example's files.
readme_command=$(tr -d '\r' <"$root/README.txt" | grep -A1 '^  x86_64-w64-mingw32-g++ ' | tr '\n' ' ')
[[ -n $readme_command ]] || fail "README.txt gives no compiler command"
readme_command=${readme_command//<this folder>/$root}
readme_command=${readme_command/yourprogram.cpp/$example/main.cpp $example/clocktime.cpp}
eval "$compiler${readme_command#*x86_64-w64-mingw32-g++}" -o "$out/compiler/clocktime.exe" ||
  fail "README.txt's compiler command fails: $readme_command"
# shellcheck disable=SC2046 # pkg-config's flags are words
"$compiler" -std=c++20 -static "$example/main.cpp" "$example/clocktime.cpp" \
  $(PKG_CONFIG_LIBDIR=$root/lib/pkgconfig pkg-config --cflags --libs textdialogue) \
  -o "$out/pkg-config/clocktime.exe"

# The place a report names at the example's read statement: its file's
# name hashed (FNV-1a, folded to 16 bits), and the line of the check after
# SkipRestOfLine.
hash=2166136261
name=clocktime.cpp
for ((i = 0; i < ${#name}; i++)); do
  printf -v code '%d' "'${name:i:1}"
  hash=$((((hash ^ code) * 16777619) & 0xFFFFFFFF))
done
line=$(awk '/SkipRestOfLine\(\);/ { next_one = 1; next } next_one && /CheckIo\(\);/ { print NR; exit }
  { next_one = 0 }' "$example/clocktime.cpp")
place=$(printf '%04X:%04X' $(((hash >> 16) ^ (hash & 0xFFFF))) "$line")

run() {
  WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe= \
    bash "$source/cmake/under-wine.sh" "$@"
}
prompt="Minutes since midnight? "
for way in find-package pkg-config compiler subproject; do
  program=$out/$way/clocktime.exe
  status=0
  got=$(printf '1500\n615\n' | run "$program" 2>"$work/errors" | od -An -c | tr -s ' \n' ' ') || status=$?
  want=$(printf '%s%sIt is 10:15.\r\n' "$prompt" "$prompt" | od -An -c | tr -s ' \n' ' ')
  [[ $status == 0 && $got == "$want" && ! -s $work/errors ]] ||
    fail "$way: status $status, wrote $got, errors $(cat "$work/errors")"
  status=0
  got=$(printf 'ten\n' | run "$program" 2>"$work/errors") || status=$?
  [[ $status == 100 && $got == "${prompt}That is not a number."$'\r\n'"$prompt" ]] ||
    fail "$way: a bad answer, then no more: status $status, wrote $got"
  [[ $(tr -d '\r' <"$work/errors") == "Runtime error 100 at $place." ]] ||
    fail "$way: the report is $(cat "$work/errors"), not at $place"
done
run "$out/find-package/clocktime_test.exe" || fail "the example's own test fails under wine"
echo "developers' ZIP test passed"
