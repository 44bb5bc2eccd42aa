#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the tests need and the machine lacks, builds every
# configuration and runs every test. Any failure fails the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-missing.sh cmake make g++ git libgtest-dev clang libclang-rt-14-dev \
  clang-format clang-tidy mandoc man-db lintian pkg-config
# The Windows build: cross compiler, python3 for the ZIP, GoogleTest's source, wine, and a
# virtual display with a way to find and answer the error box on it.
bash scripts/install-missing.sh g++-mingw-w64-x86-64-posix python3 googletest wine wine64 xvfb xdotool \
  unzip
# The Linux builds for other machines (GoogleTest from its source, as for
# Windows): cross compilers, and qemu-user to run the 64-bit ones (i686 runs
# on the x86-64 host).
bash scripts/install-missing.sh g++-s390x-linux-gnu g++-aarch64-linux-gnu g++-i686-linux-gnu \
  qemu-user
# The web build: emscripten, and the system's Chromium for the page's tests. Node and
# npm come with some machines' own Node package, which conflicts with Debian's npm:
# Debian's are installed only when there is no npm at all.
bash scripts/install-missing.sh emscripten chromium
command -v npm >/dev/null || bash scripts/install-missing.sh nodejs npm

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --workflow --preset release
bash scripts/lint.sh build/release
cmake --workflow --preset sanitize
cmake --workflow --preset fuzz
cmake --workflow --preset windows
cmake --workflow --preset s390x
cmake --workflow --preset aarch64
cmake --workflow --preset i686
# The page's packages at the lockfile's versions (npm ci), then its tests in the browser.
cmake --workflow --preset web
