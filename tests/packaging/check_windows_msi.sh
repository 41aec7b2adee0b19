#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix of its own: installed
# with msiexec, digitrun.exe lands in Program Files, its folder at the end of
# the system PATH, and one entry with the version in the list of programs; the
# program runs from PATH on the README's example. A build of the next version
# installs over it, leaving one entry; the earlier one then refuses to go
# over the later. Removal takes the program, the entry and the PATH entry
# away again. Skips (status 77) without a Windows build or without Wine.
#   check_windows_msi.sh <windows build dir> <version> <source dir>
set -euo pipefail
build=$1 version=$2 source_dir=$3
source "$(dirname "$0")/common.sh"

if [ ! -f "$build/CMakeCache.txt" ] || [ ! -f "$build/digitrun.exe" ]; then
  echo "SKIPPED: no Windows build in $build (cmake --preset windows && cmake --build --preset windows)"
  exit 77
fi
for tool in wine wineboot wineserver wixl msibuild msiinfo x86_64-w64-mingw32-objcopy; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (tools/install-deps.sh test)"; exit 77; }
done

msi=$build/digitrun-$version-win64.msi
if [ ! -f "$msi" ] || [ "$msi" -ot "$build/digitrun.exe" ]; then
  cmake --build "$build" --target msi >"$scratch/msi.log" 2>&1 || fail "the msi target failed:"$'\n'"$(cat "$scratch/msi.log")"
fi
[ -f "$msi" ] || fail "the msi target made no $(basename "$msi")"

# The package itself: a 64-bit installer of this version, the fixed upgrade
# code, and the PATH entry that wixl cannot write and msibuild adds.
upgrade_code='{6C0B5D5E-3F0F-4E33-9C1A-2B7F4D1E8A90}'
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name {print $2}'; }
[ "$(property "$msi" ProductVersion)" = "$version" ] || fail "ProductVersion is '$(property "$msi" ProductVersion)'"
[ "$(property "$msi" UpgradeCode)" = "$upgrade_code" ] || fail "UpgradeCode is '$(property "$msi" UpgradeCode)'"
msiinfo suminfo "$msi" | grep -qx 'Template: x64;1033' || fail "the installer is not for x64: $(msiinfo suminfo "$msi")"
msiinfo export "$msi" Environment | grep -q "=-\*Path"$'\t''\[~\];\[INSTALLDIR\]' ||
  fail "no system PATH entry in the Environment table"

# The next version, built the way the msi target builds it, from the same program.
IFS=. read -r major minor patch <<<"$version"
next=$major.$minor.$((patch + 1))
next_msi=$scratch/digitrun-$next-win64.msi
cmake -DVERSION="$next" -DPROGRAM="$build/digitrun.exe" -DSOURCE_DIR="$source_dir" -DOUTPUT="$next_msi" \
  -DSTRIP=x86_64-w64-mingw32-strip \
  -P "$source_dir/cmake/BuildMsi.cmake" >"$scratch/next.log" 2>&1 || fail "cannot build version $next:"$'\n'"$(cat "$scratch/next.log")"
[ "$(property "$next_msi" ProductCode)" != "$(property "$msi" ProductCode)" ] || fail "versions $version and $next share a ProductCode"
[ "$(property "$next_msi" UpgradeCode)" = "$upgrade_code" ] || fail "version $next has another UpgradeCode"

# A prefix and a server of this test's own, stopped at the end.
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
wine=("$source_dir/tests/wine/wine_launcher.sh")
mkdir "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
# Wine now and then fails to set up a process at all; wineboot is tried again then.
for attempt in 1 2 3; do
  timeout 300 wineboot -i </dev/null >"$scratch/wineboot.log" 2>&1 && break
  [ "$attempt" -lt 3 ] || fail "wineboot: $(cat "$scratch/wineboot.log")"
done

installed=$WINEPREFIX/drive_c/Program\ Files/digitrun
folder='C:\Program Files\digitrun\'
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

msiexec() { timeout 300 "${wine[@]}" msiexec "$@" </dev/null >>"$scratch/msiexec.log" 2>&1; }
# The system PATH, one entry a line; empty entries are left out.
path_entries() {
  timeout 60 "${wine[@]}" reg query "$environment_key" /v Path </dev/null | tr -d '\r' |
    sed -n 's/^ *Path *REG_[A-Z_]*SZ *//p' | tr ';' '\n' | grep -v '^$' || true
}
# The values of every program in the list named digitrun, as "name value" lines,
# one blank line between programs.
listed_programs() {
  local key
  timeout 60 "${wine[@]}" reg query "$uninstall_key" </dev/null | tr -d '\r' | grep -i '^HKEY' | while read -r key; do
    local values
    values=$(timeout 60 "${wine[@]}" reg query "$key" </dev/null | tr -d '\r')
    if grep -Eq '^ +DisplayName +REG_SZ +digitrun$' <<<"$values"; then
      sed -En 's/^ +([A-Za-z]+) +REG_[A-Z_]+ +(.*)$/\1 \2/p' <<<"$values"
      echo
    fi
  done
}

# Runs digitrun as PATH finds it, in a directory of the test's: through cmd,
# as a user types it, or with the search of process creation. Wine's removal
# of the PATH entry leaves its separator behind, and Wine's cmd stops its
# search at the empty entry that a later install then follows; the upgraded
# program is therefore started without cmd.
lookup=(cmd /c digitrun)
run_from_path() { (cd "$1" && timeout 120 "${wine[@]}" "${lookup[@]}" </dev/null >"$1/stdout" 2>"$1/report"); }
example() {
  local run
  run=$(mktemp -d -p "$scratch")
  printf 'a1b22\r\n333x\r\n\r\n' >"$run/in.txt"
  echo "$run"
}

code_of() { x86_64-w64-mingw32-objcopy -O binary --only-section=.text "$1" /dev/stdout; }

# Checks the one installed version: its files, its PATH entry and its entry in the list.
check_installed() {
  local wanted=$1 run programs
  # The build's program, stripped: its code, without the debug data.
  [ -f "$installed/digitrun.exe" ] || fail "no digitrun.exe in Program Files\\digitrun"
  cmp -s <(code_of "$installed/digitrun.exe") <(code_of "$build/digitrun.exe") ||
    fail "the installed digitrun.exe is not the build's program"
  x86_64-w64-mingw32-objdump -h "$installed/digitrun.exe" | grep -q '\.debug' && fail "the installed digitrun.exe is not stripped"
  cmp -s "$installed/LICENSE.txt" "$source_dir/LICENSE" || fail "no LICENSE.txt in Program Files\\digitrun"
  [ -f "$installed/README.md" ] || fail "no README.md in Program Files\\digitrun"
  [ "$(path_entries | grep -cixF "$folder")" -eq 1 ] || fail "PATH does not name $folder once: $(path_entries | paste -sd';')"
  [ "$(path_entries | tail -n 1)" = "$folder" ] || fail "$folder is not the last entry of PATH"
  diff <(grep -vixF "$folder" <(path_entries)) <(echo "$path_before") >/dev/null ||
    fail "the install changed the rest of PATH: $(path_entries | paste -sd';')"
  programs=$(listed_programs)
  [ "$(grep -c '^DisplayName ' <<<"$programs")" -eq 1 ] || fail "the list of programs has not one digitrun:"$'\n'"$programs"
  grep -qx "DisplayVersion $wanted" <<<"$programs" || fail "the list shows no version $wanted:"$'\n'"$programs"
  grep -qx 'Publisher The digitrun developers' <<<"$programs" || fail "the list shows no publisher:"$'\n'"$programs"
  grep -qi '^UninstallString MsiExec.exe /[IX]{' <<<"$programs" || fail "the list offers no removal:"$'\n'"$programs"
  grep -qx 'NoModify 0x1' <<<"$programs" || fail "the list offers a change that there is nothing to make:"$'\n'"$programs"

  run=$(example)
  run_from_path "$run" || fail "digitrun from PATH exited with $? on the README's example: $(cat "$run/report")"
  [ "$(cat "$run/out.txt")" = 230 ] || fail "digitrun from PATH wrote '$(cat "$run/out.txt")', not 230"
  rm "$run/in.txt"
  local status=0
  run_from_path "$run" || status=$?
  [ "$status" -eq 1 ] || fail "digitrun from PATH exited with $status without in.txt, not 1"
  grep -aq 'File not found\.' "$run/report" || fail "no 'File not found.' report: $(cat -A "$run/report")"
}

path_before=$(path_entries)
[ -n "$path_before" ] || fail "cannot read the system PATH of the fresh prefix"
grep -qixF "$folder" <<<"$path_before" && fail "the fresh prefix has $folder on PATH already"

msiexec /i "$msi" /qn || fail "msiexec /i exited with $?:"$'\n'"$(cat "$scratch/msiexec.log")"
check_installed "$version"
echo "installed $version: Program Files\\digitrun, last on PATH, listed with its version, runs from PATH"

lookup=(digitrun)
msiexec /i "$next_msi" /qn || fail "msiexec /i of version $next exited with $?:"$'\n'"$(cat "$scratch/msiexec.log")"
check_installed "$next"
status=0
msiexec /i "$msi" /qn || status=$?
# 1603, ERROR_INSTALL_FAILURE, of which the exit status keeps the low byte.
[ "$status" -eq $((1603 % 256)) ] || fail "version $version over $next: status $status, not that of 1603"
check_installed "$next"
echo "upgraded to $next in place: one entry, one PATH entry; $version refused over it (status $status)"

msiexec /x "$next_msi" /qn || fail "msiexec /x exited with $?:"$'\n'"$(cat "$scratch/msiexec.log")"
[ ! -e "$installed" ] || fail "Program Files\\digitrun is still there: $(ls -A "$installed")"
[ -z "$(listed_programs)" ] || fail "digitrun is still in the list of programs:"$'\n'"$(listed_programs)"
# Wine leaves the separator it put before the entry; only empty entries may differ.
[ "$(path_entries)" = "$path_before" ] || fail "PATH after removal is $(path_entries | paste -sd';')"
run=$(example)
status=0
run_from_path "$run" || status=$?
[ "$status" -ne 0 ] && [ ! -e "$run/out.txt" ] || fail "digitrun still runs from PATH after removal"
echo "removed: no program, no entry in the list, PATH as before"
