#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packages the Windows build as its ZIP, as a release would, and checks what
# it holds: the programs, a README.txt that names each and the licence, both
# with Windows line ends, and programs that need no DLL beyond the system's,
# which run where they are unpacked.
set -euo pipefail
export LC_ALL=C
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
objdump=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=packages.sh
source "$source/tests/packages/packages.sh"

zip=$(make_package "$build/CPackConfig.cmake" "$work/package" "console-dialogues-[0-9.]+-windows-x64\.zip")

folder=$(basename "$zip" .zip)
mapfile -t programs < <(cut -d' ' -f1 "$build/programs.txt" | sort)
((${#programs[@]} > 0)) || fail "the build lists no programs"
expected="$folder/LICENSE.txt $folder/README.txt "
for p in "${programs[@]}"; do expected+="$folder/$p.exe "; done
actual=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
[[ $actual == "$expected" ]] || fail "zip holds: $actual; expected: $expected"

unzip -q "$zip" -d "$work/root"
root=$work/root/$folder

check_crlf "$root/README.txt" "$root/LICENSE.txt"
[[ $(tr -d '\r' <"$root/LICENSE.txt") == "$(cat "$source/LICENSE")" ]] || fail "LICENSE.txt is not LICENSE"
for p in "${programs[@]}"; do
  grep -q "^  $p\.exe  " "$root/README.txt" || fail "README.txt does not say what $p.exe does"
done
# Faults are reported to an address, filled in by the build like every name.
! grep -q '@[A-Z_]*@' "$root/README.txt" || fail "README.txt: $(grep '@[A-Z_]*@' "$root/README.txt")"
grep -Eq '<[^ @]+@[^ @]+\.[a-z]+>' "$root/README.txt" || fail "README.txt gives no address for faults"
for program in "$root"/*.exe; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
  for dll in $dlls; do
    case $dll in
      kernel32.dll | msvcrt.dll | user32.dll) ;;
      *) fail "$(basename "$program") needs $dll" ;;
    esac
  done
done

# Bytes as hexadecimal: the line end must be CR LF.
hex() { od -An -tx1 | tr -d ' \n'; }
got=$(printf '3 7\n' | WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe= \
  bash "$source/cmake/under-wine.sh" "$root/strictmax.exe" | hex)
[[ $got == "$(printf 'Input two numbers: 7\r\n' | hex)" ]] || fail "strictmax from the zip wrote: $got"
echo "zip test passed"
