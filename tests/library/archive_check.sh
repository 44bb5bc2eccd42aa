#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the console library's archive as users get it: every global name it
# defines is in the console's namespace, nothing runs before main, each
# object holds machine code (not code for a link-time optimiser alone), and
# on Linux its code is hardened as the programs are.
# Usage: archive_check.sh ARCHIVE NM OBJDUMP READELF (the toolchain's tools)
set -euo pipefail
export LC_ALL=C
archive=$1
nm=$2
objdump=$3
readelf=$4

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Itanium names of the namespace: _ZN12textdialogue..., with qualifiers, or a
# guard, a local static or a table of one of its names. Position-independent
# code on 32-bit x86 finds its place through the compiler's own hidden
# helpers, one copy kept at link time: they are no name of ours.
outside=$("$nm" -g --defined-only "$archive" | awk 'NF == 3 { print $3 }' |
  grep -Ev '^(_Z(Z|GV|T[VIS])?N[rVK]*12textdialogue|__x86\.get_pc_thunk\.[a-z]+$)' || true)
[[ -z $outside ]] || fail "global names outside the namespace: $outside"
defined=$("$nm" -g --defined-only "$archive" | awk 'NF == 3' | wc -l)
((defined > 0)) || fail "the archive defines no global names"

sections=$("$objdump" -h "$archive")
grep -Eq ' \.text[^ ]* ' <<<"$sections" || fail "the archive holds no code"
! grep -q ' \.gnu\.lto_' <<<"$sections" || fail "the archive holds objects for a link-time optimiser"
! grep -Eq ' \.(init_array|ctors)' <<<"$sections" || fail "the archive runs code before main"

if "$readelf" -h "$archive" >/dev/null 2>&1; then
  calls=$("$objdump" -r "$archive")
  grep -Eq ' __stack_chk_fail(_local)?([-+]0x[0-9a-f]+)?$' <<<"$calls" || fail "no code of the archive has a stack protector"
  grep -Eq ' __[a-z0-9_]+_chk([-+]0x[0-9a-f]+)?$' <<<"$calls" || fail "no code of the archive calls a checked function"
  # On x86 each function a program may call is a landing place for
  # indirect calls.
  if "$readelf" -h "$archive" | grep -Eq 'Machine: *(Advanced Micro Devices X86-64|Intel 80386)'; then
    unmarked=$("$objdump" -d --no-show-raw-insn "$archive" |
      awk -v global="$("$nm" -g --defined-only "$archive" | awk '$2 == "T" && $3 ~ /^_Z/ { print $3 }')" '
        BEGIN { split(global, names, "\n"); for (i in names) wanted["<" names[i] ">:"] = 1 }
        /^[0-9a-f]+ <[^>]*>:$/ && ($2 in wanted) { name = $2; getline; if ($0 !~ /endbr(64|32)/) print name }')
    [[ -z $unmarked ]] || fail "functions without control-flow protection: $unmarked"
  fi
fi
echo "archive checked: $defined global names, all in the namespace"
