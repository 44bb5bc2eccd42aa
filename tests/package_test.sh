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
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
debs=("$work"/package/*.deb)
((${#debs[@]} == 1)) || fail "expected one .deb, got ${debs[*]}"
deb=${debs[0]}
[[ $(basename "$deb") =~ ^console-dialogues_[0-9.]+_amd64\.deb$ ]] || fail "name: $deb"
for field in Package Version Architecture Maintainer Description; do
  [[ -n $(dpkg-deb --field "$deb" "$field") ]] || fail "no $field field"
done
description=$(dpkg-deb --field "$deb" Description)
for p in "${programs[@]}"; do
  grep -q "^   $p: " <<<"$description" || fail "the description does not list $p"
done
dpkg-deb -x "$deb" "$work/root"

# Each program from the package gives the whole dialogue the built one gives.
for p in "${programs[@]}"; do
  want=$(printf '3\n15\n10\n' | "$build/$p/$p" 2>&1; echo "status $?")
  got=$(printf '3\n15\n10\n' | "$work/root/usr/bin/$p" 2>&1; echo "status $?")
  [[ $want == *"status 0" ]] || fail "$p as built: $want"
  [[ $got == "$want" ]] || fail "$p from the package wrote: $got; built: $want"
done

lintian --fail-on error,warning "$deb" || fail "lintian"

echo "package test passed"
