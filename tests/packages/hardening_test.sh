#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packages the build as a release would and checks that every program in the
# package is hardened. On Linux: a static position-independent executable
# (no interpreter, nothing needed), relocations bound at start and then
# read-only, a stack that does not run; and, since the package's programs are
# stripped, the built program it was stripped from has the stack protector and
# the C library's checked calls in code of ours. On Windows: address
# randomisation over the whole 64-bit space, and data that cannot run.
# Usage: hardening_test.sh BUILD OBJDUMP READELF STRIP CXX (the toolchain's tools)
set -euo pipefail
export LC_ALL=C
build=$(cd "$1" && pwd)
objdump=$2
readelf=$3
strip=$4
cxx=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mapfile -t programs < <(cut -d' ' -f1 "$build/programs.txt" | sort)
((${#programs[@]} > 0)) || fail "the build lists no programs"
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
shopt -s nullglob
packages=("$work"/package/*.{deb,zip})
((${#packages[@]} == 1)) || fail "expected one package, got ${packages[*]}"
package=${packages[0]}

# The names of code of ours in a disassembly (the console's, and main) with
# each function it calls or jumps to, one "caller callee" a line.
our_calls() {
  "$objdump" -d --no-show-raw-insn "$1" | awk '
    /^[0-9a-f]+ <[^>]+>:$/ { caller = substr($2, 2, length($2) - 3); next }
    caller ~ /^(main|_ZN12textdialogue)/ && match($0, /<[^>+]+>$/) {
      print caller, substr($0, RSTART + 1, RLENGTH - 2)
    }'
}

check_elf() {
  local p=$1 shipped=$2 built=$3
  local header segments dynamic machine calls
  header=$("$readelf" -hW "$shipped")
  segments=$("$readelf" -lW "$shipped")
  dynamic=$("$readelf" -dW "$shipped")
  machine=$(sed -n 's/^ *Machine: *//p' <<<"$header")

  ! grep -q '^ *INTERP ' <<<"$segments" || fail "$p names a dynamic loader"
  ! grep -q '(NEEDED)' <<<"$dynamic" || fail "$p needs shared libraries: $(grep NEEDED <<<"$dynamic")"
  grep -q '^ *GNU_RELRO ' <<<"$segments" || fail "$p has no read-only relocations (GNU_RELRO)"
  grep -Eq '^ *GNU_STACK( +[^ ]+){5} +RW ' <<<"$segments" ||
    fail "$p's stack is not readable and writable alone: $(grep GNU_STACK <<<"$segments")"
  # Debian's C library has no start file for a static PIE on s390x: there the
  # programs stay at fixed addresses, with nothing left to bind at start.
  if [[ $machine == "IBM S/390" ]]; then
    grep -q '^ *Type: *EXEC ' <<<"$header" || fail "$p on $machine: $(grep Type: <<<"$header")"
  else
    grep -q '^ *Type: *DYN ' <<<"$header" || fail "$p is not position-independent: $(grep Type: <<<"$header")"
    grep -Eq '\(FLAGS_1\) +Flags:.* PIE' <<<"$dynamic" || fail "$p is not flagged PIE: $(grep FLAGS <<<"$dynamic")"
    grep -Eq '\(FLAGS\) +.*BIND_NOW|\(FLAGS_1\) +Flags:.* NOW' <<<"$dynamic" ||
      fail "$p binds its relocations lazily: $(grep FLAGS <<<"$dynamic")"
  fi

  # Stripping leaves no names to find the protections by: the built program
  # must be the shipped one once stripped, and show them.
  "$strip" -o "$work/$p.stripped" "$built"
  cmp -s "$work/$p.stripped" "$shipped" || fail "$p in the package is not $built stripped"
  calls=$(our_calls "$built")
  grep -Eq ' __stack_chk_fail(_local)?$' <<<"$calls" ||
    fail "no code of $p's own has a stack protector"
  grep -Eq ' __[a-z0-9_]+_chk$' <<<"$calls" || fail "no code of $p's own calls a checked function"
  # Control-flow protection marks where indirect calls may land: main is one.
  case $machine in
    *X86-64* | *80386*)
      "$objdump" -d --no-show-raw-insn "$built" | grep -A1 '^[0-9a-f]* <main>:$' |
        grep -Eq 'endbr(64|32)' || fail "$p's main is no landing place for indirect calls"
      ;;
  esac
}

check_pe() {
  local p=$1 shipped=$2 characteristics
  characteristics=$("$objdump" -p "$shipped" |
    awk '/^DllCharacteristics/ { on = 1; print; next } on && /^\t/ { print; next } { on = 0 }')
  for wanted in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -q "^[[:space:]]*$wanted\$" <<<"$characteristics" ||
      fail "$p.exe is not $wanted: $characteristics"
  done
}

# The C library's checks at level 3 also cover sizes known only at run time,
# which level 2 leaves alone: a copy into a block of such a size tells the
# levels apart. Built with the programs' flags, it must be checked wherever
# the C library offers level 3.
check_fortify_level() {
  cat >"$work/probe.cpp" <<'EOF'
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int, char** Arguments) {
  const std::size_t Size = std::strlen(Arguments[0]) + 1;
  char* Copy = static_cast<char*>(std::malloc(Size));
  if (Copy == nullptr) {
    return 1;
  }
  std::memcpy(Copy, Arguments[0], Size);
  std::puts(Copy);
  std::free(Copy);
  return 0;
}
EOF
  local compile link
  read -ra compile < <(sed -n 's/^compile //p' "$build/program-flags.txt")
  read -ra link < <(sed -n 's/^link //p' "$build/program-flags.txt")
  checked() {
    "$cxx" -O2 "$@" "${link[@]}" -o "$work/probe" "$work/probe.cpp" || fail "the probe did not build with $*"
    grep -q '^main __memcpy_chk$' < <(our_calls "$work/probe")
  }
  ! checked "${compile[@]}" -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 ||
    fail "the probe's copy is checked at level 2 too: it cannot tell the levels apart"
  if checked "${compile[@]}" -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3; then
    checked "${compile[@]}" ||
      fail "the programs' flags give the C library's checks below level 3, which it offers: ${compile[*]}"
  fi
}

case $package in
  *.deb)
    check_fortify_level
    dpkg-deb -x "$package" "$work/root"
    for p in "${programs[@]}"; do
      check_elf "$p" "$work/root/usr/bin/$p" "$build/$p/$p"
    done
    ;;
  *.zip)
    unzip -q "$package" -d "$work/root"
    for p in "${programs[@]}"; do
      shipped=("$work"/root/*/"$p.exe")
      [[ -f ${shipped[0]} ]] || fail "the zip holds no $p.exe"
      check_pe "$p" "${shipped[0]}"
    done
    ;;
esac
echo "hardened: ${programs[*]} in $(basename "$package")"
