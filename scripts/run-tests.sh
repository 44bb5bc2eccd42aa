#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the tests need and the machine lacks, builds every
# configuration and runs every test. Any failure fails the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-missing.sh cmake make g++ git libgtest-dev clang libclang-rt-14-dev \
  clang-format clang-tidy mandoc man-db lintian vacation

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --workflow --preset release
bash scripts/lint.sh build/release
cmake --workflow --preset sanitize
cmake --workflow --preset fuzz
