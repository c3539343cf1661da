#!/usr/bin/env bash
# The benchmark of the merge run. Builds the Release preset `bench` (its own
# build tree, build/bench), then:
# 1. notavo-bench on generated scores of 10,000, 100,000 and 1,000,000 entries
#    (override with BENCH_SIZES=a,b,c; BENCH_REPEAT runs per size, default 3):
#    host calls against the algorithm's prediction, merge, bare walk and replay
#    times, ratios, growth exponent, heap beyond the document;
# 2. the whole notavo-sim run (load, merge, report, write) over a generated
#    score of BENCH_SIM_ENTRIES entries (default 1,000,000), timed by
#    /usr/bin/time.
# A benchmark, not a test: nothing here runs in CI.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-machine.sh >/dev/null
sizes=${BENCH_SIZES:-10000,100000,1000000}
repeat=${BENCH_REPEAT:-3}
sim_entries=${BENCH_SIM_ENTRIES:-1000000}
build=build/bench

echo "bench: building the Release tools in $build (the first build takes a few minutes)" >&2
cmake --preset bench >/dev/null
cmake --build --preset bench -j 2 --target notavo-bench notavo-gen notavo-sim MergeArticulations >/dev/null
plugin=$build/mergearticulations/MergeArticulations.so

echo "machine: $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB, $(uname -m), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
"$build/tools/notavo-bench" "$plugin" --sizes "$sizes" --repeat "$repeat"

echo
echo "Whole notavo-sim run over $sim_entries entries:"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/notavo-gen" "$work/score.json" --entries "$sim_entries"
echo "score file: $(du -m "$work/score.json" | cut -f1) MB"
/usr/bin/time -f "notavo-sim: %e s wall, %U s user, %S s system, peak resident %M KiB" \
  "$build/tools/notavo-sim" "$work/score.json" "$plugin" --out "$work/result.json" >"$work/report.txt"
tail -n 2 "$work/report.txt"
