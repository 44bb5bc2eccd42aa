#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target (or those named) for a number of inputs, spread
# over parallel libFuzzer jobs, starting from the committed seeds, and
# prints per target the inputs run, the coverage of the corpus it ends
# with, and the crashes. Fails if any target crashed.
#
#   bash scripts/fuzz-campaign.sh [-n INPUTS] [-j JOBS] [-p PRESET] [TARGET...]
#
# INPUTS per target (default 100000000), JOBS in parallel (default: the
# cores), PRESET fuzz (AddressSanitizer and UndefinedBehaviorSanitizer,
# the default) or fuzz-fast (UndefinedBehaviorSanitizer alone). What the
# jobs find stays in build/PRESET/campaign/TARGET, outside the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."

inputs=100000000
jobs=$(nproc)
preset=fuzz
while getopts n:j:p: option; do
  case $option in
    n) inputs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    p) preset=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")

bash scripts/install-missing.sh cmake make clang libclang-rt-14-dev
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" >/dev/null

# The reader's seeds are its own; a program's are its family's.
declare -A family=([read]=read)
while read -r program program_family; do
  family[$program]=$program_family
done <"build/$preset/programs.txt"
((${#targets[@]} > 0)) || mapfile -t targets < <(echo read; cut -d' ' -f1 "build/$preset/programs.txt")

per_job=$(((inputs + jobs - 1) / jobs))
root=$PWD
failed=0
report=()
for target in "${targets[@]}"; do
  binary=$root/build/$preset/tests/fuzz/fuzz-$target
  work=$root/build/$preset/campaign/$target
  rm -rf "$work"
  mkdir -p "$work/corpus"
  start=$(date +%s.%N)
  # Each job has a seed of its own; all share the corpus and read back what
  # the others add.
  (cd "$work" && "$binary" -runs="$per_job" -jobs="$jobs" -workers="$jobs" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$work/" corpus "$root/tests/fuzz/corpus/${family[$target]}" \
    >campaign.log 2>&1) || true
  seconds=$(echo "$(date +%s.%N) - $start" | bc)

  runs=$(cat "$work"/fuzz-*.log | awk '/^Done [0-9]+ runs/ { sum += $2 } END { print sum + 0 }')
  finished=$(grep -c '^Done [0-9]* runs' "$work"/fuzz-*.log | awk -F: '{ sum += $2 } END { print sum + 0 }')
  crashes=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
  ((finished == jobs)) || crashes=$((crashes > 0 ? crashes : jobs - finished))
  # The coverage of the corpus the jobs leave, read once more by one process.
  inited=$("$binary" -runs=0 "$work/corpus" 2>&1 | grep -m1 'INITED' || true)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$inited")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$inited")
  corpus=$(sed -n 's/.*corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p' <<<"$inited")
  rate=$(echo "$runs / $seconds / $jobs" | bc)
  report+=("$(printf '%-10s %13s %9.1f %12s %6s %6s %12s %8s' "$target" "$runs" "$seconds" \
    "$rate" "${cov:-?}" "${ft:-?}" "${corpus:-?}" "$crashes")")
  ((crashes == 0)) || failed=1
done

echo "Fuzz campaign $(date -u +%F), preset $preset, $jobs jobs, $inputs inputs a target"
printf '%-10s %13s %9s %12s %6s %6s %12s %8s\n' target inputs seconds "inputs/s/job" cov ft corpus crashes
printf '%s\n' "${report[@]}"
exit "$failed"
