#!/usr/bin/env bash
# The Windows zip that cpack writes in a build folder: unpacked, it holds one
# folder named with the version and in it exactly the tool's files, and
# edhost.exe run under wine from that folder finds the module beside it and
# gives the tour of the built edhost.exe.
#   zip_test.sh BUILD FOLDER WINE_RUN ARCH    (FOLDER: edhost-<version>)
set -euo pipefail
build=$1 folder=$2-$4 wine_run=$3 arch=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$work/package/$folder.zip")

listing=$(cd "$work/unpacked" && find . -type f | sort)
expected="./$folder/MOD_SIOM.w32
./$folder/copyright.txt
./$folder/edhost.exe
./$folder/edhost.txt
./$folder/licences/CLI11.txt
./$folder/licences/gcc-runtime.txt
./$folder/licences/mingw-w64.txt
./$folder/licences/nlohmann-json.txt
./$folder/licences/utfcpp.txt"
if [[ $listing != "$expected" ]]; then
  printf 'FAIL the zip holds\n%s\nwant\n%s\n' "$listing" "$expected"
  exit 1
fi
grep -q $'^NAME\r$' "$work/unpacked/$folder/edhost.txt" ||
  { echo "FAIL edhost.txt is not the manual as Windows text"; exit 1; }

# From the unpacked folder, as one runs it there.
cd "$work/unpacked/$folder"
"$wine_run" "$arch" ./edhost.exe --verbose tour >"$work/tour" 2>"$work/module"
grep -q "$folder.MOD_SIOM.w32" "$work/module" ||
  { echo "FAIL the module loaded is not the one beside edhost.exe:"; cat "$work/module"; exit 1; }
cd "$build"
"$wine_run" "$arch" ./edhost.exe tour >"$work/built-tour"
cmp "$work/tour" "$work/built-tour" || { echo "FAIL the unpacked tour differs"; exit 1; }
echo "the zip's edhost.exe gives the tour from its own folder"
