#!/usr/bin/env bash
# tools/dist.sh into a fresh directory, reusing the preset build trees that
# are there: every artifact present and nothing else, SHA256SUMS accepted by
# `sha256sum -c`, each archive holding the program, the README, the licence
# and the manual page, the packages' architectures, and the x86-64 archive's
# program run on the README's example.
#   check_dist.sh <source dir> <version>
set -euo pipefail
source_dir=$1 version=$2
source "$(dirname "$0")/common.sh"

dist=$scratch/dist
"$source_dir/tools/dist.sh" "$dist" >"$scratch/dist.log" 2>&1 || fail "tools/dist.sh failed:"$'\n'"$(cat "$scratch/dist.log")"

expected=$(printf '%s\n' SHA256SUMS "digitrun_${version}_amd64.deb" "digitrun_${version}_arm64.deb" \
  "digitrun-$version-1.x86_64.rpm" "digitrun-$version-1.aarch64.rpm" \
  "digitrun-$version-x86_64-linux.tar.gz" "digitrun-$version-aarch64-linux.tar.gz" \
  "digitrun-$version-win64.msi" "digitrun-$version-win64.zip" | sort)
listing=$(ls "$dist" | sort)
[ "$listing" = "$expected" ] || fail "dist holds"$'\n'"$listing"$'\n'"instead of"$'\n'"$expected"
(cd "$dist" && sha256sum -c --strict SHA256SUMS >"$scratch/sums.log" 2>&1) ||
  fail "sha256sum -c SHA256SUMS fails:"$'\n'"$(cat "$scratch/sums.log")"
[ "$(awk '{print $2}' "$dist/SHA256SUMS" | sort)" = "$(grep -vx SHA256SUMS <<<"$expected")" ] ||
  fail "SHA256SUMS does not list every artifact:"$'\n'"$(cat "$dist/SHA256SUMS")"

# The architecture each package declares.
for pair in amd64:"digitrun_${version}_amd64.deb" arm64:"digitrun_${version}_arm64.deb"; do
  [ "$(dpkg-deb --field "$dist/${pair#*:}" Architecture)" = "${pair%%:*}" ] ||
    fail "${pair#*:} is for $(dpkg-deb --field "$dist/${pair#*:}" Architecture)"
done
for arch in x86_64 aarch64; do
  rpm=$dist/digitrun-$version-1.$arch.rpm
  [ "$(rpm -qp --queryformat '%{ARCH}' "$rpm")" = "$arch" ] || fail "$(basename "$rpm") is for $(rpm -qp --queryformat '%{ARCH}' "$rpm")"
done

# The archives: one top folder with the four files, the program built for
# the archive's machine.
for pair in x86_64:'Advanced Micro Devices X86-64' aarch64:AArch64; do
  arch=${pair%%:*} machine=${pair#*:}
  name=digitrun-$version-$arch-linux
  files=$(tar -tzf "$dist/$name.tar.gz" | grep -v '/$' | sort)
  wanted=$(printf '%s\n' "$name/LICENSE" "$name/README.md" "$name/digitrun" "$name/digitrun.1" | sort)
  [ "$files" = "$wanted" ] || fail "$name.tar.gz holds"$'\n'"$files"$'\n'"instead of"$'\n'"$wanted"
  mkdir -p "$scratch/$arch"
  tar -xzf "$dist/$name.tar.gz" -C "$scratch/$arch"
  readelf -h "$scratch/$arch/$name/digitrun" | grep -q "Machine: *$machine" || fail "$name/digitrun is not built for $machine"
  [ -x "$scratch/$arch/$name/digitrun" ] || fail "$name/digitrun is not executable"
  cmp -s "$scratch/$arch/$name/LICENSE" "$source_dir/LICENSE" || fail "$name/LICENSE is not the licence"
  cmp -s "$scratch/$arch/$name/README.md" "$source_dir/README.md" || fail "$name/README.md is not the README"
  grep -q "\"digitrun $version\"" "$scratch/$arch/$name/digitrun.1" || fail "$name/digitrun.1 is not the manual page of $version"
done
check_runs "$scratch/x86_64/digitrun-$version-x86_64-linux/digitrun"

# The Windows zip and installer, as far as their names and contents go; their
# own checks run them.
unzip -Z1 "$dist/digitrun-$version-win64.zip" | grep -qx "digitrun-$version-win64/digitrun.exe" ||
  fail "the zip holds no digitrun.exe"
msiinfo export "$dist/digitrun-$version-win64.msi" Property | tr -d '\r' | grep -qx "ProductVersion"$'\t'"$version" ||
  fail "the installer is not of version $version"
echo "tools/dist.sh: $(grep -c . "$dist/SHA256SUMS") artifacts, SHA256SUMS checked"
