#!/usr/bin/env bash
# Imports a MusicXML score (by default the bundled examples/musicxml-example.musicxml;
# plain or compressed .mxl) into a score file with notavo-import, then runs the
# plug-in over the whole imported score with notavo-sim. Prints the import
# report and what the run changed; the imported score goes to
# build/release/NAME.score.json and the resulting document to
# build/release/NAME.result.json. Arguments after the score go to notavo-sim.
# The tools are the optimised build (preset release).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
score=$(realpath "${1:-$repo/examples/musicxml-example.musicxml}")
shift $(( $# > 0 ? 1 : 0 ))
cd "$repo"
name=$(basename "$score")
name=${name%.*}
echo "run-musicxml-example: checking the machine's packages" >&2
bash scripts/setup-machine.sh >/dev/null
echo "run-musicxml-example: building notavo-import, notavo-sim and the plug-in in build/release" \
  "(the first build takes a few minutes)" >&2
bash scripts/configure.sh release
cmake --build --preset release -j "$(nproc)" --target notavo-import notavo-sim MergeArticulations >/dev/null
echo "run-musicxml-example: importing $name and running the plug-in over it" >&2
./build/release/tools/notavo-import "$score" --out "build/release/$name.score.json"
echo
./build/release/tools/notavo-sim "build/release/$name.score.json" ./build/release/mergearticulations/MergeArticulations.so \
  --out "build/release/$name.result.json" "$@"
