#!/usr/bin/env bash
# Builds the plug-in and notavo-sim (the substitute host as a command-line
# program), then runs the plug-in over the bundled example score with a
# partial selection: measures 1 to 3, every staff, from the start of measure 1
# to position 1024 of measure 3. Prints what the run changed; the resulting
# document goes to build/release/merge-example.result.json. Then runs it over
# a score whose staves are not in the order they were made, selecting its top
# two slots. The tools are the optimised build (preset release); the sanitizer
# build dev is the tests'.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "run-example: checking the machine's packages" >&2
bash scripts/setup-machine.sh >/dev/null
echo "run-example: building the plug-in and notavo-sim in build/release (the first build takes a few minutes)" >&2
bash scripts/configure.sh release
cmake --build --preset release -j "$(nproc)" --target notavo-sim MergeArticulations >/dev/null
echo "run-example: running the plug-in over examples/merge-example.json" >&2
./build/release/tools/notavo-sim examples/merge-example.json ./build/release/mergearticulations/MergeArticulations.so \
  --measures 1-3 --positions 0-1024 --out build/release/merge-example.result.json "$@"
echo
echo "== staves in the order Oboe (staff 3), Violin I (staff 1), Cello (staff 2); slots 1 to 2 selected =="
./build/release/tools/notavo-sim examples/reordered-staves.json ./build/release/mergearticulations/MergeArticulations.so \
  --slots 1-2
