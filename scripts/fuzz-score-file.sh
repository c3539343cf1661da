#!/usr/bin/env bash
# Fuzzes the score-file reader with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, starting from the seed corpus in tests/fuzz/corpus.
#
#   scripts/fuzz-score-file.sh [seconds] [more libFuzzer options]
#
# Runs for 600 seconds unless told otherwise. New inputs go to
# build/fuzz/corpus (the seeds are only read); a finding is written to
# build/fuzz/ as crash-*, leak-* or timeout-* and the run stops. Add a finding,
# once mended, to tests/fuzz/corpus: the dev build's tests feed every file
# there through the same entry point.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-machine.sh --fuzz >/dev/null

seconds=${1:-600}
shift || true
out=build/fuzz
mkdir -p "$out/corpus"

# The reader and the parts of the substitute host it fills, built into one
# fuzzing binary.
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I. tests/fuzz/fuzz_score_file.cpp simhost/score_file.cpp simhost/callbacks.cpp simhost/document.cpp \
  simhost/records.cpp simhost/frames.cpp simhost/faults.cpp \
  -o "$out/score_file_fuzzer"

"$out/score_file_fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$out/" "$@" "$out/corpus" tests/fuzz/corpus
