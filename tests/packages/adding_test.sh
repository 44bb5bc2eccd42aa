#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Follows "Adding a program" in docs/developing.md on a copy of the tree: a
# copy of strictmax named mintwo and its line in the list. Then, from what
# the configured builds know, the new program is built, tested on Linux,
# under wine and on the web page, fuzzed, benchmarked, paged and packaged.
# Only the test programs that list its cases are built, not the builds.
set -euo pipefail
export LC_ALL=C
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
has() { # file, text
  grep -qF -- "$2" "$1" || fail "$1 does not hold: $2"
}
# Quiet unless it fails.
run() {
  "$@" >"$work/log" 2>&1 || {
    cat "$work/log" >&2
    fail "$*"
  }
}

tree=$work/tree
mkdir "$tree"
git -C "$source" ls-files -z --cached --others --exclude-standard |
  (cd "$source" && tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$tree"
cd "$tree"

# The guide's steps.
cp -r strictmax mintwo
for file in mintwo/strictmax.*; do
  mv "$file" "${file/strictmax./mintwo.}"
done
sed -i 's/strictmax/mintwo/g; s/STRICTMAX/MINTWO/g' mintwo/*
sed -i 's/^set(CONSOLE_PROGRAMS \(.*\))$/set(CONSOLE_PROGRAMS \1 mintwo)/' CMakeLists.txt
grep -q '^set(CONSOLE_PROGRAMS .* mintwo)$' CMakeLists.txt || fail "no list line to add to"

run cmake --preset release
run cmake --preset fuzz
run cmake --preset windows
run cmake --preset web
release=build/release

# Built, with its family's oracle, baseline and dialogue.
has $release/programs.txt "mintwo twonumbers"
has $release/tests/programs.inc '{"mintwo", "'"$tree"'/build/release/mintwo/mintwo", "twonumbers"}'
[[ $(python3 bench/report.py --list $release | grep '^mintwo ') == "mintwo twonumbers '3 7\\n'" ]] ||
  fail "the benchmark does not measure mintwo"
grep -q ' fuzz-mintwo$' <<<"$(ctest --test-dir build/fuzz -N)" || fail "no fuzz-mintwo"
# On the web page, and tested there.
has build/web/web/programs.js '{name: "mintwo", summary: "write the greater of two numbers"}'
grep -q ' page-mintwo$' <<<"$(ctest --test-dir build/web -N)" || fail "no page-mintwo"

# Paged and packaged: its manual page, the others' SEE ALSO, the .deb's
# description and files, and the ZIP's files and README.txt.
has $release/mintwo/mintwo.1 '.TH MINTWO 1'
has $release/vacation/vacation.1 '.BR mintwo (1)'
has $release/CPackConfig.cmake '  mintwo: write the greater of two numbers'
has $release/mintwo/cmake_install.cmake '/build/release/mintwo/mintwo"'
has $release/mintwo/cmake_install.cmake '/build/release/mintwo/mintwo.1.gz"'
has build/windows/mintwo/cmake_install.cmake '/build/windows/mintwo/mintwo.exe"'
has build/windows/README.txt '  mintwo.exe     write the greater of two numbers'
grep -qF '/build/release/mintwo/mintwo.1"' <<<"$(ctest --test-dir $release --show-only=json-v1)" ||
  fail "manual-lint leaves out mintwo.1"

# Its cases, as CTest lists them: the family's and the shared tables', on
# Linux and under wine (the wine tests configured as the Windows build does).
run cmake --build $release -j "$jobs" --target twonumbers_test faults_test
linux=$(ctest --test-dir $release -N)
wine_build=$work/wine
run cmake -S tests/wine -B "$wine_build" -DPROGRAMS_INCLUDE_DIR="$tree/build/windows/tests" \
  -DPROGRAMS_LIST="$tree/build/windows/programs.txt" -DSOURCE_DIR="$tree" \
  -DWINE_PREFIX="$work/none" -DWINDOW_DRIVER="$work/none"
run cmake --build "$wine_build" -j "$jobs" --target twonumbers_test wineconsole_test
wine=$(ctest --test-dir "$wine_build" -N)
for row in 'Pairs/TwoNumbersTest.WritesTheLargerOnALineOfItsOwn/.*mintwo/mintwo' \
  'Programs/FaultTest\..*/mintwo '; do
  grep -qE " $row" <<<"$linux" || fail "no Linux case $row"
done
for row in 'wine\.Pairs/TwoNumbersTest\.WritesTheLargerOnALineOfItsOwn/.*mintwo/mintwo\.exe' \
  'wine\.Programs/CtrlCTest\.EndsWith255OnAFreshLine/mintwo'; do
  grep -qE " $row" <<<"$wine" || fail "no wine case $row"
done
echo "adding a program: passed"
