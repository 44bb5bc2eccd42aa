#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds this source tree twice, from two folders of different names, as a
# user would (the programs preset, then cpack), and requires bit-identical
# executables and package, with every time in the package the last commit's.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Each copy holds the files as they are now (all but those git ignores), in
# one commit made at the source tree's last commit time, so that the build
# finds that time as it would in a clone.
commit_time=$(git -C "$source" log -1 --format=%ct)
copies=("$work/a" "$work/another-folder/with a longer name")
for copy in "${copies[@]}"; do
  mkdir -p "$copy"
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -I{} sh -c '[ ! -e "$1" ] || cp --parents "$1" "$2"' - {} "$copy")
  (
    cd "$copy"
    git init -q
    git add -A
    GIT_AUTHOR_DATE="@$commit_time" GIT_COMMITTER_DATE="@$commit_time" \
      git -c user.name=build -c user.email=build@example.invalid commit -qm copy
    cmake --preset programs >/dev/null
    cmake --build --preset programs >/dev/null
    cd build/programs && cpack >/dev/null
  )
done

a=${copies[0]}/build/programs
b=${copies[1]}/build/programs
mapfile -t programs < <(cut -d' ' -f1 "$a/programs.txt")
((${#programs[@]} > 0)) || fail "the build lists no programs"
files=()
for p in "${programs[@]}"; do files+=("$p/$p"); done
files+=("$(cd "$a" && echo *.deb)")
for f in "${files[@]}"; do
  for copy in "${copies[@]}"; do
    ! grep -qaF "$copy" "$copy/build/programs/$f" || fail "$f holds its build folder $copy"
  done
  [[ $(sha256sum <"$a/$f") == "$(sha256sum <"$b/$f")" ]] || fail "$f differs between the builds"
done

# Every member of the package, and every file in it, carries the commit's time.
deb="$a/${files[-1]}"
stamp=$(date -u -d "@$commit_time" '+%Y-%m-%d %H:%M:%S')
while read -r line; do
  [[ $line == *" $stamp "* ]] || fail "not stamped $stamp: $line"
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time --utc
  dpkg-deb --ctrl-tarfile "$deb" | tar -tv --full-time --utc)
ar_stamp=$(LC_ALL=C date -u -d "@$commit_time" '+%b %e %H:%M %Y')
while read -r line; do
  [[ $line == *" $ar_stamp "* ]] || fail "ar member not stamped $ar_stamp: $line"
done < <(LC_ALL=C TZ=UTC ar tv "$deb")
echo "reproducible: ${files[*]}"
