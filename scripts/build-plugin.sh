#!/usr/bin/env bash
# Builds what the author of one plug-in needs, and nothing more: the plug-in,
# its test programs, notavo-sim and notavo-validate, in one preset (about 10
# targets with what they stand on, where a whole build makes every test
# program of the tree). Configures the preset first when needed.
#   scripts/build-plugin.sh NAME [PRESET]
# NAME is the plug-in's library name (CentreArticulations); PRESET is dev (the
# default), linux32 or win32. The test programs are those that the
# plug-in's folder under tests/ adds (tests/plugins/<folder>/ for a plug-in of
# plugins/<folder>/). In the win32 build the tests are compiled but
# run only inside the gathered Windows test program (`windows_tests`), which
# a whole build makes. Prints the commands that run what it built, and the
# time it took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() { echo "usage: build-plugin.sh NAME [dev|linux32|win32]" >&2; exit 2; }
[ $# = 1 ] || [ $# = 2 ] || usage
name=$1 preset=${2:-dev}
case $preset in dev | linux32 | win32) ;; *) usage ;; esac
cd "$root"

source scripts/plugin-files.sh
source_folder=$(plugin_source_folder "$name")
[ -n "$source_folder" ] || { echo "build-plugin: no plug-in $name (no notavo_add_plugin($name) in plugins/)" >&2; exit 1; }
tests_folder=tests/$source_folder
# The test programs are the folder's notavo_add_gtest calls.
tests=()
if [ -f "$tests_folder/CMakeLists.txt" ]; then
  mapfile -t tests < <(sed -n 's/^[[:space:]]*notavo_add_gtest(\([A-Za-z0-9_]*\).*/\1/p' "$tests_folder/CMakeLists.txt")
fi

started=$(date +%s)
bash scripts/configure.sh "$preset"
targets=("$name" "${tests[@]}" notavo-sim notavo-validate)
echo "build-plugin: building ${targets[*]} in build/$preset"
cmake --build --preset "$preset" -j "$(nproc)" --target "${targets[@]}"
echo "build-plugin: built in $(($(date +%s) - started)) s"

if [ "$preset" = win32 ]; then
  plugin=$(find "build/win32/$source_folder" -maxdepth 1 -name "$name.dll" | head -1)
  cat <<DONE
Run it under wine (source scripts/wine-env.sh first):
  "\$NOTAVO_WINE" build/win32/hosts/notavo-sim/NOTAVO.EXE examples/articulations-example.json $plugin
  bash scripts/wine-run.sh validate build/win32/hosts/notavo-validate/NOTAVO.EXE $plugin
DONE
else
  plugin=build/$preset/$source_folder/$name.so
  regex=$(IFS='|'; echo "${tests[*]}")
  cat <<DONE
Test it, run it over the example score, validate it:
  ctest --preset $preset -R '${regex:-$name}'
  build/$preset/tools/notavo-sim examples/articulations-example.json $plugin
  build/$preset/tools/notavo-validate $plugin
DONE
fi
