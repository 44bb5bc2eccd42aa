#!/usr/bin/env bash
# Installs the build into a temporary prefix and packages it as a .deb, as a
# user or a packager would, and checks what each of them holds and does.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

programs=(eithermax sportpick strictmax vacation)
expected=""
for p in "${programs[@]}"; do expected+="bin/$p "; done
for p in "${programs[@]}"; do expected+="share/man/man1/$p.1.gz "; done

# From source: exactly the four programs and their manual pages.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
actual=$(cd "$work/prefix" && find . -type f -o -type l | sed 's|^\./||' | sort | tr '\n' ' ')
[[ $actual == "$expected" ]] || fail "installed: $actual; expected: $expected"
for p in "${programs[@]}"; do
  page="$work/prefix/share/man/man1/$p.1.gz"
  shown=$(MANPAGER=cat MANWIDTH=80 man -l "$page" 2>"$work/man-errors")
  [[ ! -s $work/man-errors ]] || fail "man -l $p: $(cat "$work/man-errors")"
  grep -q "^NAME" <<<"$shown" || fail "man -l $p shows no NAME section"
done

# From the package: one .deb whose programs run where it is unpacked.
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
debs=("$work"/package/*.deb)
((${#debs[@]} == 1)) || fail "expected one .deb, got ${debs[*]}"
deb=${debs[0]}
[[ $(basename "$deb") =~ ^console-dialogues_[0-9.]+_amd64\.deb$ ]] || fail "name: $deb"
for field in Package Version Architecture Maintainer Description; do
  dpkg-deb --field "$deb" "$field" | grep -q . || fail "no $field field"
done
dpkg-deb -x "$deb" "$work/root"

check() {
  local program=$1 input=$2 want=$3 got
  got=$(printf "$input" | "$work/root/usr/bin/$program"; printf .)
  [[ ${got%.} == "$want" ]] || fail "$program from the package wrote: ${got%.}"
}
check vacation '3\n15\n10\n' "In which month does the holiday begin?On which day?How long (in number of days) is the holiday?Your holiday begins on March 15, and ends on March 25.
"
check sportpick '25\n' "Input the degree celsius: tennis"
check strictmax '4 4\n' "Input two numbers: 4
"
check eithermax '3 7 9\n' "Input two numbers: 7
"

lintian --fail-on error,warning "$deb" || fail "lintian"
echo "package test passed"
