#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the programs against minimal C baselines: instructions, wall time,
# throughput, peak memory and system calls. Prints a table of ratios and
# writes it to bench/results.md.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-missing.sh cmake make g++ hyperfine valgrind strace python3

cmake --preset programs >/dev/null
cmake --build --preset programs -j "$(nproc)" >/dev/null
# Every program can be measured, and gives its family's dialogue, before
# anything is.
python3 bench/report.py --check build/programs

out=bench/out
mkdir -p "$out"
# One baseline per family of programs that ask and answer alike, hardened
# and linked as the programs are, so that each pays the same at start.
flags=build/programs/program-flags.txt
read -ra compile < <(sed -n 's/^compile //p' "$flags")
read -ra link < <(sed -n 's/^link //p' "$flags")
for source in bench/baseline/*.c; do
  name=$(basename "$source" .c)
  gcc -O2 -Wall -Wextra "${compile[@]}" "${link[@]}" -o "$out/baseline-$name" "$source"
  gcc -O2 -Wall -Wextra "${compile[@]}" "${link[@]}" -DBUFFERED -o "$out/buffered-$name" "$source"
done

gcc -O2 -Wall -Wextra -static -o "$out/peak" bench/peak.c
# Each baseline gives the same dialogue as its programs.
python3 bench/report.py --check build/programs "$out"

python3 bench/report.py build/programs "$out" bench/results.md
