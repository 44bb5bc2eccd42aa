#!/usr/bin/env bash
# Measures the programs against minimal C baselines: instructions, wall time,
# throughput, peak memory and system calls. Prints a table of ratios and
# writes it to bench/results.md.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-missing.sh cmake make g++ hyperfine valgrind strace python3

cmake --preset programs >/dev/null
cmake --build --preset programs -j "$(nproc)" >/dev/null

out=bench/out
mkdir -p "$out"
for name in vacation sportpick maximum; do
  gcc -O2 -Wall -Wextra -static -o "$out/baseline-$name" "bench/baseline/$name.c"
  gcc -O2 -Wall -Wextra -static -DBUFFERED -o "$out/buffered-$name" "bench/baseline/$name.c"
done

gcc -O2 -Wall -Wextra -static -o "$out/peak" bench/peak.c

python3 bench/report.py build/programs "$out" bench/results.md
