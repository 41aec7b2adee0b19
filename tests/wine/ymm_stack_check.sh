#!/usr/bin/env bash
# Win64 keeps the stack 16-byte aligned, and GCC for MinGW-w64 does not
# realign it for 32-byte vector spills: an aligned ymm load or store on the
# stack faults on a machine with AVX, on whichever path first spills. So
# digitrun.exe must hold none.
#   ymm_stack_check.sh <digitrun.exe>
set -euo pipefail

objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || { echo "SKIP: $objdump is not installed"; exit 77; }

found=$("$objdump" -d --no-show-raw-insn "$1" |
  awk '/^[0-9a-f]+ <.*>:$/ { function_name = $2 }
       /vmovdqa|vmovaps|vmovapd/ && /%ymm/ && /\(%r[sb]p/ { print function_name ": " $0 }')
if [ -n "$found" ]; then
  echo "FAIL: aligned 32-byte accesses to the stack:" >&2
  echo "$found" >&2
  exit 1
fi
echo "PASS: no aligned 32-byte access to the stack"
