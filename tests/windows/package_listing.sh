#!/bin/sh
# Builds the Windows package from the Windows build and checks what it
# holds: one folder with the launcher, README.txt and, where the build has
# them, the adapters in adapters/, and nothing else.
#   package_listing.sh PROJECT_DIRECTORY WINDOWS_BUILD_DIRECTORY SCRATCH_DIRECTORY
set -eu
project=$1 build=$2 scratch=$3
rm -rf "$scratch"
zip=$("$project/scripts/package-windows" "$build" "$scratch")
version=$(sed -n 's/^project(balemire VERSION \([0-9.]*\).*/\1/p' "$project/CMakeLists.txt")
top="balemire-$version-win64"
[ "$zip" = "$scratch/$top.zip" ] || { echo "package is $zip, not $scratch/$top.zip"; exit 1; }

{
    echo "$top/README.txt"
    if [ -f "$build/adapters/deusf.exe" ]; then
        for adapter in "$build"/adapters/*.exe; do echo "$top/adapters/${adapter##*/}"; done
    fi
    echo "$top/balemire.exe"
} | LC_ALL=C sort >"$scratch/expected"
unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort >"$scratch/listing"
diff -u "$scratch/expected" "$scratch/listing"

# The launcher is the Windows build's, and the README is for Notepad.
unzip -p "$zip" "$top/balemire.exe" | cmp - "$build/balemire.exe"
unzip -p "$zip" "$top/README.txt" >"$scratch/README.txt"
[ "$(tr -cd '\r' <"$scratch/README.txt" | wc -c)" -eq "$(wc -l <"$scratch/README.txt")" ] ||
    { echo "README.txt has lines without DOS line ends"; exit 1; }
echo "package listing as expected: $zip"
