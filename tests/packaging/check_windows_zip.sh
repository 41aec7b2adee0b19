#!/usr/bin/env bash
# Builds the zip from the Windows build tree and checks what it holds:
# digitrun.exe, the README and the licence, and an exe that needs no DLL
# beyond those of Windows itself. Skips (status 77) without a Windows build.
#   check_windows_zip.sh <windows build dir> <version>
set -euo pipefail
build=$1 version=$2
source "$(dirname "$0")/common.sh"

if [ ! -f "$build/CPackConfig.cmake" ] || [ ! -f "$build/digitrun.exe" ]; then
  echo "SKIPPED: no Windows build in $build (cmake --preset windows && cmake --build --preset windows)"
  exit 77
fi

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed:"$'\n'"$(cat "$scratch/cpack.log")"
folder=digitrun-$version-win64
zip=$scratch/out/$folder.zip
[ -f "$zip" ] || fail "no $folder.zip; cpack made: $(ls "$scratch/out")"

listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
expected=$(printf '%s\n' "$folder/LICENSE.txt" "$folder/README.md" "$folder/digitrun.exe")
[ "$listing" = "$expected" ] || fail "the zip holds"$'\n'"$listing"$'\n'"instead of"$'\n'"$expected"

unzip -q "$zip" -d "$scratch/unpacked"
unpacked=$scratch/unpacked/$folder
cmp -s "$unpacked/LICENSE.txt" "$(dirname "$0")/../../LICENSE" || fail "LICENSE.txt is not the licence"
cmp -s "$unpacked/README.md" "$(dirname "$0")/../../README.md" || fail "README.md is not the README"

objdump=x86_64-w64-mingw32-objdump
headers=$("$objdump" -p "$unpacked/digitrun.exe") || fail "$objdump cannot read digitrun.exe"
grep -q '^Magic.*20b' <<<"$headers" || fail "digitrun.exe is no 64-bit PE image"
# A DLL that the zip does not hold and Windows does not have stops the program
# before it starts, with no report of ours.
while read -r dll; do
  case "${dll,,}" in
    kernel32.dll | user32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*) ;;
    *) fail "digitrun.exe needs $dll, which is neither in the zip nor part of Windows" ;;
  esac
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
echo "Windows zip: $folder.zip holds digitrun.exe, README.md and LICENSE.txt; the exe needs only Windows' own DLLs"
