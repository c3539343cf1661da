#!/usr/bin/env bash
# Configures a build preset: `cmake --preset NAME`, quietly. The presets
# build with Ninja; a build folder that another generator made earlier is
# cleared of its cache first, since CMake refuses to change the generator of
# a build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
folder=build/$preset
if [ -f "$folder/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$folder/CMakeCache.txt"; then
  echo "configure: $folder was made by another generator; clearing its cache" >&2
  rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
fi
cmake --preset "$preset" >/dev/null
