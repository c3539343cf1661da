#!/usr/bin/env bash
# Imports a MusicXML score (by default the bundled examples/musicxml-example.musicxml;
# plain or compressed .mxl) into a score file with notavo-import, then runs the
# plug-in over the whole imported score with notavo-sim. Prints the import
# report and what the run changed; the imported score goes to
# build/dev/NAME.score.json and the resulting document to
# build/dev/NAME.result.json. Arguments after the score go to notavo-sim.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
score=$(realpath "${1:-$repo/examples/musicxml-example.musicxml}")
shift $(( $# > 0 ? 1 : 0 ))
cd "$repo"
name=$(basename "$score")
name=${name%.*}
echo "run-musicxml-example: checking the machine's packages" >&2
bash scripts/setup-machine.sh >/dev/null
echo "run-musicxml-example: building notavo-import, notavo-sim and the plug-in in build/dev" \
  "(the first build takes a few minutes)" >&2
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target notavo-import notavo-sim MergeArticulations >/dev/null
echo "run-musicxml-example: importing $name and running the plug-in over it" >&2
./build/dev/tools/notavo-import "$score" --out "build/dev/$name.score.json"
echo
./build/dev/tools/notavo-sim "build/dev/$name.score.json" ./build/dev/mergearticulations/MergeArticulations.so \
  --out "build/dev/$name.result.json" "$@"
