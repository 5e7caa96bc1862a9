#!/bin/sh
# Builds the Windows package from the Windows build and checks what it
# holds: one folder with the launcher, README.txt and the adapters in
# adapters/, and nothing else; the programs stripped, and the zip small
# enough for players to download.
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
    echo "$top/adapters/deusf.exe"
    echo "$top/adapters/DOOM2.exe"
    echo "$top/balemire.exe"
} | LC_ALL=C sort >"$scratch/expected"
unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort >"$scratch/listing"
diff -u "$scratch/expected" "$scratch/listing"

# The binary tools of the Windows build.
tool() { sed -n "s/^CMAKE_$1:FILEPATH=//p" "$build/CMakeCache.txt"; }
objdump=$(tool OBJDUMP) objcopy=$(tool OBJCOPY)

size=$(wc -c <"$zip")
[ "$size" -le 1000000 ] || { echo "the package is $size bytes, more than 1,000,000"; exit 1; }
rm -rf "$scratch/unpacked"
unzip -q "$zip" -d "$scratch/unpacked"
for program in "$scratch/unpacked/$top"/*.exe "$scratch/unpacked/$top"/adapters/*.exe; do
    debug=$("$objdump" -h "$program" | awk '$2 ~ /^\.debug/ { print $2 }')
    [ -z "$debug" ] || { echo "${program##*/unpacked/} carries debug sections:" $debug; exit 1; }
done

# The launcher is the Windows build's (its code, the file stripped), and
# the README is for Notepad.
"$objcopy" -O binary -j .text "$scratch/unpacked/$top/balemire.exe" "$scratch/packaged.text"
"$objcopy" -O binary -j .text "$build/balemire.exe" "$scratch/built.text"
cmp "$scratch/packaged.text" "$scratch/built.text"
unzip -p "$zip" "$top/README.txt" >"$scratch/README.txt"
[ "$(tr -cd '\r' <"$scratch/README.txt" | wc -c)" -eq "$(wc -l <"$scratch/README.txt")" ] ||
    { echo "README.txt has lines without DOS line ends"; exit 1; }
# Its example paths to the launcher are those of the unpacked zip.
grep -o 'C:\\Games\\[^ )]*balemire\.exe' "$scratch/README.txt" >"$scratch/README.paths" ||
    { echo "README.txt gives no example path to balemire.exe"; exit 1; }
if grep -v -x -F "C:\\Games\\$top\\balemire.exe" "$scratch/README.paths"; then
    echo "README.txt's paths above are not the zip's C:\\Games\\$top\\balemire.exe"
    exit 1
fi
echo "package listing as expected: $zip"
