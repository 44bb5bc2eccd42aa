#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds this source tree twice, from two folders of different names and in
# two time zones, as a user would (the preset's workflow, or configure, build
# and cpack), and requires bit-identical programs and packages, with every
# time in the packages the last commit's; then packages one copy again
# without its .git, which must take the time of the changelog's newest entry.
#
#   reproducible_test.sh [programs|windows-package|web]
#
# programs: the Linux executables, the .deb and the developers' .deb (the
# default);
# windows-package: the .exe files, the ZIP and the developers' ZIP;
# web: each program's script and .wasm, and the page's ZIP (which the
# build makes; its tests are not built).
set -euo pipefail
preset=${1:-programs}
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH

configure=()
[[ $preset != web ]] || configure=(-DBUILD_TESTING=OFF)
# Makes the package in the current build folder, again if it is there.
package() {
  if [[ $preset == web ]]; then
    rm -f ./*-web.zip
    cmake --build . >/dev/null
  else
    cpack >/dev/null
    cpack --config CPackDevConfig.cmake >/dev/null
  fi
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Each copy holds the files as they are now (all but those git ignores), in
# one commit made at the source tree's last commit time, so that the build
# finds that time as it would in a clone; its author date is a day and a
# half earlier, as when a commit is rebased or picked, and must not be taken.
# The copies are built in time zones of their own, 5 h 45 min apart (POSIX
# zone rules, which need no zone database): a time taken in local time
# differs between them.
commit_time=$(git -C "$source" log -1 --format=%ct)
author_time=$((commit_time - 129600))
copies=("$work/a" "$work/another-folder/with a longer name")
zones=(UTC0 XST-5:45)
for i in "${!copies[@]}"; do
  copy=${copies[i]}
  mkdir -p "$copy"
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -I{} sh -c '[ ! -e "$1" ] || cp --parents "$1" "$2"' - {} "$copy")
  (
    export TZ=${zones[i]}
    cd "$copy"
    git init -q
    git add -A
    GIT_AUTHOR_DATE="@$author_time" GIT_COMMITTER_DATE="@$commit_time" \
      git -c user.name=build -c user.email=build@example.invalid commit -qm copy
    cmake --preset "$preset" "${configure[@]}" >/dev/null
    cmake --build --preset "$preset" >/dev/null
    cd "build/$preset" && package
  )
done

a=${copies[0]}/build/$preset
b=${copies[1]}/build/$preset
mapfile -t programs < <(cut -d' ' -f1 "$a/programs.txt")
((${#programs[@]} > 0)) || fail "the build lists no programs"
case $preset in
  windows-package) executable=%s.exe package=console-*.zip dev=textdialogue-dev-*.zip ;;
  web) executable=%s.wasm package=*-web.zip dev= ;;
  *) executable=%s package=console-*.deb dev=libtextdialogue-dev_*.deb ;;
esac
files=()
for p in "${programs[@]}"; do files+=("$p/$(printf "$executable" "$p")"); done
# shellcheck disable=SC2086 # the package's name is a pattern
[[ -z $dev ]] || files+=("$(cd "$a" && echo $dev)")
# shellcheck disable=SC2086 # the same
files+=("$(cd "$a" && echo $package)")
for f in "${files[@]}"; do
  [[ -f $a/$f ]] || fail "the build made no $f"
  for copy in "${copies[@]}"; do
    ! grep -qaF "$copy" "$copy/build/$preset/$f" || fail "$f holds its build folder $copy"
  done
  [[ $(sha256sum <"$a/$f") == "$(sha256sum <"$b/$f")" ]] || fail "$f differs between the builds"
done

# A page-only build installs the page's own packages from npm's lockfile,
# none of those only the tests use.
if [[ $preset == web ]]; then
  python3 - "$source/web/package-lock.json" "$a/web/npm/node_modules" <<'CHECK' ||
import json, os, sys
lock, installed = json.load(open(sys.argv[1])), sys.argv[2]
wrong = [name for name, entry in lock["packages"].items() if name and
         os.path.isdir(os.path.join(installed, os.path.relpath(name, "node_modules"))) ==
         entry.get("dev", False)]
sys.exit(f"installed or missing against the lockfile: {wrong}" if wrong else 0)
CHECK
    fail "the page-only build's npm packages"
fi

# Every member of the package, and every file in it, carries Time.
stamped() {
  local package=$1 time=$2 stamp line
  stamp=$(date -u -d "@$time" '+%Y-%m-%d %H:%M:%S')
  if [[ $package == *.zip ]]; then
    # An entry's time is its DOS time alone, to two seconds.
    stamp=$(date -u -d "@$((time - time % 2))" '+%Y%m%d.%H%M%S')
    while read -r line; do
      [[ $line == *" $stamp "* ]] || fail "not stamped $stamp: $line"
    done < <(zipinfo -T -s "$package" | grep '^-')
    ! zipinfo -v "$package" | grep -q 'extra field modtime' || fail "entries carry other times"
    return
  fi
  while read -r line; do
    [[ $line == *" $stamp "* ]] || fail "not stamped $stamp: $line"
  done < <(dpkg-deb --fsys-tarfile "$package" | tar -tv --full-time --utc
    dpkg-deb --ctrl-tarfile "$package" | tar -tv --full-time --utc)
  local ar_stamp
  ar_stamp=$(LC_ALL=C date -u -d "@$time" '+%b %e %H:%M %Y')
  while read -r line; do
    [[ $line == *" $ar_stamp "* ]] || fail "ar member not stamped $ar_stamp: $line"
  done < <(LC_ALL=C TZ=UTC ar tv "$package")
}
stamped "$a/${files[-1]}" "$commit_time"
[[ -z $dev ]] || stamped "$a/${files[-2]}" "$commit_time"

# A tree without .git, as `git archive` exports it.
changelog_time=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$source/packaging/changelog.in" | head -1)" +%s)
[[ $changelog_time != "$commit_time" ]] || fail "the commit is as old as the changelog: nothing to tell apart"
rm -rf "${copies[1]}/.git"
(cd "$b" && TZ=${zones[1]} package)
stamped "$b/${files[-1]}" "$changelog_time"
[[ -z $dev ]] || stamped "$b/${files[-2]}" "$changelog_time"
echo "reproducible: ${files[*]}"
