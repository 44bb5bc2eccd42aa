#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under wine, with its streams and its status. On a
# busy machine wine now and then ends with 1 at once, having written nothing
# and started nothing: such a run is started again, three starts at most.
# (The end-to-end harness does the same for the programs it runs piped:
# tests/support/wine.cpp.)
set -u
kept=$(mktemp -d)
trap 'rm -rf "$kept"' EXIT
mkfifo "$kept/out" "$kept/err"
for start in 1 2 3; do
  tee -a "$kept/written" <"$kept/out" &
  tee -a "$kept/written" <"$kept/err" >&2 &
  wine "$@" >"$kept/out" 2>"$kept/err"
  status=$?
  wait
  if ((status != 1 || start == 3)) || [[ -s $kept/written ]]; then
    exit "$status"
  fi
  echo "wine ended with 1 before $1 began; starting it again" >&2
done
