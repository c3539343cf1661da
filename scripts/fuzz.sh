#!/usr/bin/env bash
# Fuzzes one of our readers with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, starting from its seed corpus:
#
#   scripts/fuzz.sh score-file      [seconds] [more libFuzzer options]
#   scripts/fuzz.sh musicxml-import [seconds] [more libFuzzer options]
#
# score-file: the score-file reader (tests/fuzz/fuzz_score_file.cpp, seeds in
# tests/fuzz/corpus). musicxml-import: the MusicXML import, its document
# written and read back (tests/fuzz/fuzz_musicxml_import.cpp, seeds in
# tests/fuzz/musicxml-corpus).
#
# Runs for 600 seconds unless told otherwise. New inputs go to
# build/fuzz/TARGET/corpus (the seeds are only read); a finding is written to
# build/fuzz/TARGET/ as crash-*, leak-* or timeout-* and the run stops. Add a
# finding, once mended, to the target's seed corpus: the dev build's tests
# feed every file there through the same entry point.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-}
shift || true
seconds=${1:-600}
shift || true

# The substitute host's and the score files' sources that a reader fills (it needs no plug-in).
host=(simhost/callbacks.cpp simhost/document.cpp simhost/records.cpp simhost/frames.cpp simhost/measures.cpp
      simhost/staves.cpp simhost/faults.cpp documents/scorefile/*.cpp)
case "$target" in
  score-file)
    sources=(tests/fuzz/fuzz_score_file.cpp "${host[@]}")
    libraries=()
    seeds=tests/fuzz/corpus
    max_len=65536 ;;
  musicxml-import)
    sources=(tests/fuzz/fuzz_musicxml_import.cpp documents/musicxml/*.cpp symbols/artic_table.cpp
             "${host[@]}")
    libraries=(-lpugixml -lzip)
    seeds=tests/fuzz/musicxml-corpus
    max_len=262144 ;;
  *)
    echo "usage: scripts/fuzz.sh score-file|musicxml-import [seconds] [libFuzzer options]" >&2
    exit 2 ;;
esac

bash scripts/setup-machine.sh --fuzz >/dev/null

out=build/fuzz/$target
mkdir -p "$out/corpus"
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I. "${sources[@]}" "${libraries[@]}" -o "$out/fuzzer"

"$out/fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$out/" "$@" "$out/corpus" "$seeds"
