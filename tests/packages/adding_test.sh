#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Follows both checklists of "Adding a program" in docs/developing.md on a
# copy of the tree, under names the tree does not hold: a long one (longer
# than any program's) for a copy of strictmax in its family twonumbers, and
# a two-letter one for a copy of strictmax that is a family of its own,
# whose family's pieces are copies of twonumbers' under its name.
#
# For the new family, each piece the checklist names outside the program's
# folder (its README example, its file of cases, its fuzz oracle, its fuzz
# seeds, its baseline) is removed in turn: the release configure must fail
# and name that piece's file. With every piece, the release, fuzz, Windows
# and web builds are configured, and for each of the two programs:
# - the list scripts read, the benchmark's list, and the benchmark's check
#   (the program built, and the new family's baseline, give the family's
#   ordinary dialogue);
# - the fuzz target, the page on the web site and its page test;
# - its manual page, the others' SEE ALSO, the .deb's description and
#   files, the ZIP's files and a README.txt line of the program and its
#   summary (whatever the column's width), and manual-lint's pages;
# - its cases on Linux, as CTest lists them: its family's own test (the
#   copy), the shared fault table and its README example (both); and for
#   the new family a run, which must pass, of its rows of the end-of-input
#   and fault tables (through pipes and at a terminal), of its README's and
#   its manual page's examples, and of the loops over every program's
#   dialogue (LostWrite, LimitedOutput, Examples);
# - the new family's own test, added after the configure, over its
#   programs, found by the next build;
# - its cases under wine, as CTest lists them (the wine tests configured as
#   the Windows build does): the family's own test less the cases its file
#   says wine leaves out, the wineconsole table, and the console-window
#   tables (its runs, error ends and Ctrl+C), whose rows come from the
#   family's file.
# Only the programs and test programs named here are built, not the builds.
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

# A name no file of the tree holds as a word (nor as a file name).
unused() {
  local name=$1
  while grep -rqIw -- "$name" . || [[ -n $(find . -name "*$name*" -print -quit) ]]; do
    name+=q
  done
  echo "$name"
}
copy=$(unused copyofstrictmaxwithalongname)
new=$(unused zq)
for program in $(sed -n 's/^set(CONSOLE_PROGRAMS \(.*\))$/\1/p' CMakeLists.txt); do
  ((${#copy} > ${#program})) || fail "$copy is not longer than $program"
done

# Same family: the copy, its line in the list and its README example.
example() { # program
  printf '\n```console\n$ %s\nInput two numbers: 3 7\n7\n```\n' "$1" >>README.md
}
copy_of_strictmax() { # name
  cp -r strictmax "$1"
  for file in "$1"/strictmax.*; do
    mv "$file" "${file/strictmax./$1.}"
  done
  sed -i "s/strictmax/$1/g; s/STRICTMAX/${1^^}/g" "$1"/*
  sed -i "s/^set(CONSOLE_PROGRAMS \(.*\))$/set(CONSOLE_PROGRAMS \1 $1)/" CMakeLists.txt
  grep -q "^set(CONSOLE_PROGRAMS .* $1)$" CMakeLists.txt || fail "no list line to add $1 to"
}
copy_of_strictmax "$copy"
example "$copy"

# New family: the copy, of a family of its own, and the family's pieces.
copy_of_strictmax "$new"
sed -i "s/^add_console_program($new FAMILY twonumbers)$/add_console_program($new)/" \
  "$new/CMakeLists.txt"
has "$new/CMakeLists.txt" "add_console_program($new)"
cp tests/families/twonumbers.json "tests/families/$new.json"
cp tests/fuzz/twonumbers_fuzz.cpp "tests/fuzz/${new}_fuzz.cpp"
cp -r tests/fuzz/corpus/twonumbers "tests/fuzz/corpus/$new"
cp bench/baseline/twonumbers.c "bench/baseline/$new.c"

# Each piece missing in turn: the configure stops and names its file, and
# only that one.
names_only() { # file
  if cmake --preset release >"$work/log" 2>&1; then
    fail "configured without $1"
  fi
  grep -qE "^ +$1: " "$work/log" && [[ $(grep -cE '^ +[^ ]+: ' "$work/log") == 1 ]] || {
    cat "$work/log" >&2
    fail "the configure does not name $1 alone"
  }
}
names_only README.md
example "$new"
for piece in "tests/families/$new.json" "tests/fuzz/${new}_fuzz.cpp" "tests/fuzz/corpus/$new/" \
  "bench/baseline/$new.c"; do
  mv "$piece" "$work/piece"
  names_only "$piece"
  mv "$work/piece" "$piece"
done

run cmake --preset release
run cmake --preset fuzz
run cmake --preset windows
run cmake --preset web
release=build/release

# The list, the benchmark, the fuzzer, the web page and its test.
has $release/programs.txt "$copy twonumbers"
has $release/programs.txt "$new $new"
listed=$(python3 bench/report.py --list $release)
grep -qxF "$copy twonumbers '3 7\\n'" <<<"$listed" || fail "the benchmark does not measure $copy"
grep -qxF "$new $new '3 7\\n'" <<<"$listed" || fail "the benchmark does not measure $new"
mapfile -t built < <(awk '{ print $1; print "baseline-" $2 }' $release/programs.txt | sort -u)
run cmake --build $release -j "$jobs" --target "${built[@]}"
run python3 bench/report.py --check $release $release/tests/baselines
fuzz=$(ctest --test-dir build/fuzz -N)
web=$(ctest --test-dir build/web -N)
for name in $copy $new; do
  grep -q " fuzz-$name$" <<<"$fuzz" || fail "no fuzz-$name"
  has build/web/web/programs.js "{name: \"$name\", summary: \"write the greater of two numbers\"}"
  grep -q " page-$name$" <<<"$web" || fail "no page-$name"
done

# Paged and packaged: its manual page, the others' SEE ALSO, the .deb's
# description and files, and the ZIP's files and README.txt.
for name in $copy $new; do
  has $release/$name/$name.1 ".TH ${name^^} 1"
  has $release/vacation/vacation.1 ".BR $name (1)"
  has $release/CPackConfig.cmake "  $name: write the greater of two numbers"
  has $release/$name/cmake_install.cmake "/build/release/$name/$name\""
  has $release/$name/cmake_install.cmake "/build/release/$name/$name.1.gz\""
  has build/windows/$name/cmake_install.cmake "/build/windows/$name/$name.exe\""
  grep -qE "^  $name\\.exe +write the greater of two numbers"$'\r'"?$" build/windows/README.txt ||
    fail "build/windows/README.txt has no line of $name"
  grep -qF "/build/release/$name/$name.1\"" <<<"$(ctest --test-dir $release --show-only=json-v1)" ||
    fail "manual-lint leaves out $name.1"
done

# The new family's own test, added to the configured build as a copy of
# twonumbers', over every program of the family; wine leaves out the cases
# its file of cases names.
sed "s/\"twonumbers\"/\"$new\"/; s/\bTwoNumbers\(\w*Test\)\b/${new}\1/g" \
  tests/programs/twonumbers_test.cpp >"tests/programs/${new}_test.cpp"
has "tests/programs/${new}_test.cpp" "PathsOf(\"$new\")"
python3 - "tests/families/$new.json" "Programs/${new}ErrorTest.*" <<'EOF_PY'
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    cases = json.load(f)
cases["wineLeavesOut"] = [sys.argv[2]]
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump(cases, f, indent=2)
EOF_PY

# Its cases, as CTest lists them: the family's and the shared tables', on
# Linux and under wine (the wine tests configured as the Windows build does).
# The first build finds the new test program and configures again.
run cmake --build $release -j "$jobs" --target twonumbers_test faults_test unix_test manual_test
run cmake --build $release -j "$jobs" --target "${new}_test"
linux=$(ctest --test-dir $release -N)
for row in "Pairs/TwoNumbersTest.WritesTheLargerOnALineOfItsOwn/.*$copy/$copy" \
  "Pairs/${new}Test.WritesTheLargerOnALineOfItsOwn/.*$new/$new" "Programs/${new}ErrorTest\\." \
  "Programs/FaultTest\\..*/$copy " "Programs/FaultTest\\..*/$new " \
  "Readme/ExampleTest\\.IsWhatTheProgramShows/${copy}_" \
  "Readme/ExampleTest\\.IsWhatTheProgramShows/${new}_"; do
  grep -qE " $row" <<<"$linux" || fail "no Linux case $row"
done
# The new family's cases pass: its file of cases is the one they read. Its
# program has as many rows of the shared tables as strictmax.
rows() { ctest --test-dir $release -N -R "/$1([A-Z][A-Za-z0-9]*)?( |\$)" | grep -cE '^ +Test +#'; }
[[ $(rows "$new") == "$(rows strictmax)" && $(rows "$new") -gt 0 ]] ||
  fail "$new has $(rows "$new") rows of the shared tables, strictmax $(rows strictmax)"
run ctest --test-dir $release -j "$jobs" --no-tests=error \
  -R "(/$new([A-Z][A-Za-z0-9]*)?( |\$)|/${new}_[0-9]+( |\$)|^LostWrite|^LimitedOutput|^Examples\\.)"
wine_build=$work/wine
run cmake -S tests/wine -B "$wine_build" -DPROGRAMS_INCLUDE_DIR="$tree/build/windows/tests" \
  -DPROGRAMS_LIST="$tree/build/windows/programs.txt" -DSOURCE_DIR="$tree" \
  -DWINE_PREFIX="$work/none" -DWINDOW_DRIVER="$work/none"
run cmake --build "$wine_build" -j "$jobs" --target twonumbers_test "${new}_test" wineconsole_test \
  window_test
wine=$(ctest --test-dir "$wine_build" -N)
for row in "wine\\.Pairs/TwoNumbersTest\\.WritesTheLargerOnALineOfItsOwn/.*$copy/$copy\\.exe" \
  "wine\\.Programs/CtrlCTest\\.EndsWith255OnAFreshLine/$copy" \
  "wine\\.Programs/CtrlCTest\\.EndsWith255OnAFreshLine/$new" \
  "wine\\.Programs/DialogueTest\\.ShownWithBackspaceEditingAndKeptOnView/$copy" \
  "wine\\.Programs/DialogueTest\\.ShownWithBackspaceEditingAndKeptOnView/$new" \
  "wine\\.Pairs/${new}Test\\.WritesTheLargerOnALineOfItsOwn/.*$new/$new\\.exe" \
  "wine\\.Ends/ErrorEndTest\\.BoxOverTheWindowUntilReturn/Row[0-9]+ +# GetParam\\(\\) = $new " \
  "wine\\.Programs/CtrlCTest\\.EndsWith255AndTheLineEnd/Row[0-9]+ +# GetParam\\(\\) = $new "; do
  grep -qE " $row" <<<"$wine" || fail "no wine case $row"
done
if grep -qE " wine\\.Programs/${new}ErrorTest\\." <<<"$wine"; then
  fail "wine does not leave out what tests/families/$new.json names"
fi
echo "adding a program: passed ($copy of the family twonumbers, $new of its own)"
