#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and packages it as a .deb, as a
# user or a packager would, and checks what each of them holds and does.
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

mapfile -t programs < <(cut -d' ' -f1 "$build/programs.txt" | sort)
((${#programs[@]} > 0)) || fail "the build lists no programs"
expected=""
for p in "${programs[@]}"; do expected+="bin/$p "; done
for p in "${programs[@]}"; do expected+="share/man/man1/$p.1.gz "; done

# From source: exactly the programs and their manual pages.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
actual=$(cd "$work/prefix" && find . -type f -o -type l | sed 's|^\./||' | sort | tr '\n' ' ')
[[ $actual == "$expected" ]] || fail "installed: $actual; expected: $expected"
for p in "${programs[@]}"; do
  page="$work/prefix/share/man/man1/$p.1.gz"
  shown=$(MANPAGER=cat MANWIDTH=80 man -l "$page" 2>"$work/man-errors")
  [[ ! -s $work/man-errors ]] || fail "man -l $p: $(cat "$work/man-errors")"
  grep -q "^NAME" <<<"$shown" || fail "man -l $p shows no NAME section"
  for other in "${programs[@]}"; do
    [[ $other == "$p" ]] || grep -q "$other(1)" <<<"$shown" || fail "$p's page does not name $other"
  done
done

# From the package: one .deb whose programs run where it is unpacked.
# Labelled for the machine the programs are built for, whatever builds them.
architecture=$(dpkg-architecture -t "$("$compiler" -dumpmachine)" -qDEB_HOST_ARCH 2>/dev/null)
deb=$(make_package "$build/CPackConfig.cmake" "$work/package" \
  "console-dialogues_[0-9.]+_${architecture}\.deb")
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Architecture) == "$architecture" ]] || fail "not $architecture"
[[ $(field Package) == console-dialogues ]] || fail "Package: $(field Package)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
check_deb "$deb" "$build" "$source"
# Each program in the build's order, described by its manual page's NAME line.
description="small interactive console dialogues
 Programs that each run one short question-and-answer dialogue at a
 text terminal:"
while read -r p _; do
  summary=$(sed -n "s/^$p \\\\- //p" "$source/$p/$p.1.in")
  [[ -n $summary ]] || fail "$p's page has no NAME line"
  description+=$'\n'"   $p: $summary"
done <"$build/programs.txt"
[[ $(field Description) == "$description" ]] || fail "Description: $(field Description)"
dpkg-deb -x "$deb" "$work/root"

# Each program from the package gives the whole dialogue the built one gives.
for p in "${programs[@]}"; do
  # A here-string, not printf into a pipe: bash writes line by line, and a
  # program that has its answer before the last line may be gone by then;
  # printf would die of SIGPIPE, and pipefail report that.
  want=$("${emulator[@]}" "$build/$p/$p" 2>&1 <<<$'3\n15\n10'; echo "status $?")
  got=$("${emulator[@]}" "$work/root/usr/bin/$p" 2>&1 <<<$'3\n15\n10'; echo "status $?")
  [[ $want == *"status 0" ]] || fail "$p as built: $want"
  [[ $got == "$want" ]] || fail "$p from the package wrote: $got; built: $want"
done

# The copyright file is the MIT licence, word for word, in Debian's format.
copyright="$work/root/usr/share/doc/console-dialogues/copyright"
[[ -f $copyright ]] || fail "no copyright file"
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qxF "Copyright: $holder" "$copyright" || fail "copyright does not name: $holder"
# The text is what follows the last "License: Expat", one blank indented.
licence=$(awk '/^License: Expat$/ { text = ""; next } { text = text $0 "\n" } END { printf "%s", text }' \
  "$copyright" | sed 's/^ //; s/^\.$//')
[[ $licence == "$(sed -n '/^Permission/,$p' "$source/LICENSE")" ]] ||
  fail "the copyright file's Expat text is not LICENSE's: $licence"

# Debian's vacation owns /usr/bin/vacation too: the package says so up front.
[[ $(field Conflicts) == vacation ]] || fail "Conflicts: not vacation"
[[ -z $(field Replaces) ]] || fail "the package replaces another's files"

lintian -I --fail-on error,warning,info "$deb" || fail "lintian"

# With Debian's vacation installed, apt stops before it changes anything. Shown
# on apt's simulation against a status file of our own: the host's packages,
# less any vacation or ours, plus vacation, so that nothing is installed for
# it and the host's own state is never at stake. Its dependencies are left out:
# what is at issue is our Conflicts, not what vacation needs.
host_status=/var/lib/dpkg/status
awk -v RS= -v ORS='\n\n' '!/^Package: (vacation|console-dialogues)\n/' "$host_status" >"$work/without"
cp "$work/without" "$work/beside"
printf '%s\n' "Package: vacation" "Status: install ok installed" "Priority: optional" \
  "Section: mail" "Architecture: $architecture" "Version: 3.3.3" \
  "Description: email autoresponder" "" >>"$work/beside"
host_before=$(sha256sum <"$host_status")
# The package cache is built in memory, as it would not match the host's.
simulate() {
  apt-get -s --no-remove -o Dir::State::status="$1" -o APT::Architectures::="$architecture" \
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= install "$deb" </dev/null >"$work/apt" 2>&1
}
# Without vacation apt would go ahead: the refusal below is vacation's doing.
simulate "$work/without" || fail "apt-get refuses the package on its own: $(cat "$work/apt")"
grep -q "^Inst console-dialogues" "$work/apt" || fail "apt-get would not install it: $(cat "$work/apt")"
! simulate "$work/beside" || fail "apt-get installs the package beside vacation: $(cat "$work/apt")"
grep -q "^E: Packages need to be removed but remove is disabled" "$work/apt" ||
  fail "apt-get stopped for another reason: $(cat "$work/apt")"
grep -A1 "will be REMOVED" "$work/apt" | grep -qw vacation ||
  fail "apt-get did not name vacation as in the way: $(cat "$work/apt")"
[[ $(sha256sum <"$host_status") == "$host_before" ]] || fail "the host's package state changed"
echo "package test passed"
