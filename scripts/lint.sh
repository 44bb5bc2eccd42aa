#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the licence lines and the formatting, and runs clang-tidy, over
# every source file (committed or not, but not ignored), using the compile
# commands of a configured build folder (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

# Every source file, build file and script names its licence at its top.
mapfile -t licensed < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.hpp' '*.c' \
  '*.h' '*CMakeLists.txt' '*.cmake' '*.cmake.in' '*.sh' '*.py' '*.1.in' '*.js' '*.html' .ci/run .clang-format \
  .clang-tidy)
for file in "${licensed[@]}"; do
  head -n 2 "$file" | grep -q 'SPDX-License-Identifier: MIT' || {
    echo "$file: no SPDX-License-Identifier line at its top" >&2
    exit 1
  }
done

mapfile -t sources < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.hpp')
clang-format --dry-run -Werror "${sources[@]}"

# The programs (as the build lists them), the console and the test harness.
# The GoogleTest files are left out: their macros cost clang-tidy half a
# minute a file. The console's Windows and web sides are left out too: each
# builds only with its own compiler's headers (mingw-w64's, emscripten's),
# and that build has its warnings as errors.
mapfile -t programs < <(cut -d' ' -f1 "$build/programs.txt")
mapfile -t units < <(git ls-files --cached --others --exclude-standard 'console/*.cpp' \
  "${programs[@]/%//*.cpp}" tests/support/harness.cpp tests/support/native.cpp \
  tests/support/terminal.cpp | grep -v -e '^console/windows\.cpp$' -e '^console/web\.cpp$')
# The compile commands are GCC's; clang-tidy need not know its warning and
# link-time optimisation flags.
clang-tidy -p "$build" --quiet --warnings-as-errors='*' \
  --extra-arg=-Wno-unknown-warning-option \
  --extra-arg=-Wno-ignored-optimization-argument "${units[@]}"

