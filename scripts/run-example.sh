#!/usr/bin/env bash
# Builds the plug-in and notavo-sim (the substitute host as a command-line
# program), then runs the plug-in over the bundled example score with a
# partial selection: measures 1 to 3, every staff, from the start of measure 1
# to position 1024 of measure 3. Prints what the run changed; the resulting
# document goes to build/release/merge-example.result.json. The tools are the
# optimised build (preset release); the sanitizer build dev is the tests'.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-machine.sh >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target notavo-sim MergeArticulations >/dev/null
./build/release/tools/notavo-sim examples/merge-example.json ./build/release/mergearticulations/MergeArticulations.so \
  --measures 1-3 --positions 0-1024 --out build/release/merge-example.result.json "$@"
