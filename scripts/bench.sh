#!/usr/bin/env bash
# The benchmark of the merge run, of score files and of whole runs. Builds the
# Release preset `bench` (its own build tree, build/bench), then, on generated
# scores of 10,000, 100,000 and 1,000,000 entries (override with
# BENCH_SIZES=a,b,c; BENCH_REPEAT runs per size, default 3):
# 1. notavo-bench: host calls against the algorithm's prediction, merge, bare
#    walk and replay times, ratios, growth exponent, heap beyond the document;
# 2. notavo-bench-files: reading the score file against the JSON library's
#    event parse of the same file (read as the reader reads it, and mapped),
#    the document's heap, the read's peak heap, writing the file;
# 3. whole notavo-sim runs (load, merge, report, write) over the same files,
#    timed by /usr/bin/time: the merge plug-in with the text report, the same
#    with --json, and the no-op plug-in BenchNoOp; their peak resident memory
#    against the document's heap plus the file's size and against the no-op
#    run, and their growth with the size;
# 4. scripts/bench-import.sh on MusicXML scores of about the same sizes (a
#    score of 8 parts written below, its measure repeated; BENCH_IMPORT=0
#    leaves it out), each import followed by a notavo-sim run over its
#    output: what a user waits from MusicXML to merged score.
# A benchmark, not a test: nothing here runs in CI.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-machine.sh >/dev/null
sizes=${BENCH_SIZES:-10000,100000,1000000}
repeat=${BENCH_REPEAT:-3}
build=build/bench

echo "bench: building the Release tools in $build (the first build takes a few minutes)" >&2
bash scripts/configure.sh bench
cmake --build --preset bench -j 2 --target notavo-bench notavo-bench-files notavo-gen notavo-sim notavo-import \
  MergeArticulations BenchNoOp >/dev/null
plugin=$build/mergearticulations/MergeArticulations.so
noop=$build/tools/BenchNoOp.so

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "machine: $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB, $(uname -m), load average $(load)"
echo
"$build/tools/notavo-bench" "$plugin" --sizes "$sizes" --repeat "$repeat"

echo
echo "Score files (load average $(load)):"
echo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/notavo-bench-files" --sizes "$sizes" --repeat "$repeat" --keep "$work" --summary "$work/summary.txt"

# One whole notavo-sim run, its figures left in $work/time.txt as "wall user
# system peak_KiB"; a failed run stops the benchmark.
timed_run() {  # score plug-in [options...]
  local score=$1 with=$2
  shift 2
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" \
    "$build/tools/notavo-sim" "$score" "$with" --out "$work/result.json" "$@" >"$work/report.txt"
}

echo
echo "Whole notavo-sim runs (load, run, report, write; load average $(load)):"
echo
echo "| entries | score file | document heap | merge run: wall, user | peak resident | peak / (document heap + file) |" \
  "--json run: wall, user | peak resident | no-op run: wall, user | peak resident | --json peak / no-op peak |" \
  "growth exponent (merge run, user) |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
last_user="" last_entries=""
while read -r entries file_bytes document_bytes; do
  score=$work/score-$entries.json
  timed_run "$score" "$plugin"
  read -r wall user _ peak < "$work/time.txt"
  timed_run "$score" "$plugin" --json
  read -r json_wall json_user _ json_peak < "$work/time.txt"
  timed_run "$score" "$noop"
  read -r noop_wall noop_user _ noop_peak < "$work/time.txt"
  awk -v e="$entries" -v f="$file_bytes" -v d="$document_bytes" -v w="$wall" -v u="$user" -v p="$peak" \
      -v jw="$json_wall" -v ju="$json_user" -v jp="$json_peak" -v nw="$noop_wall" -v nu="$noop_user" \
      -v np="$noop_peak" -v lu="$last_user" -v le="$last_entries" 'BEGIN {
    mib = 1024 * 1024
    growth = (lu == "" || lu <= 0 || u <= 0) ? "–" : sprintf("%.2f", log(u / lu) / log(e / le))
    printf "| %d | %.1f MiB | %.1f MiB | %.2f s, %.2f s | %.1f MiB | %.2f× | %.2f s, %.2f s | %.1f MiB |" \
      " %.2f s, %.2f s | %.1f MiB | %.2f× | %s |\n",
      e, f / mib, d / mib, w, u, p / 1024, p * 1024 / (d + f), jw, ju, jp / 1024, nw, nu, np / 1024,
      jp / np, growth }'
  last_user=$user last_entries=$entries
done < "$work/summary.txt"
rm -f "$work"/score-*.json "$work/result.json"

# A partwise score of 8 parts of one measure each, 96 entries in all: per
# part 8 eighths in voice 1 with two articulations, 4 quarters in voice 2
# with one. Repeated, it reaches a million entries in 10,417 measures, within
# the host's 32,767 (the round-trip fixture, 22 entries in 3 measures, would
# need 136,365).
write_import_score() {  # out
  local part note
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<score-partwise version="4.0">'
    echo '  <part-list>'
    for part in 1 2 3 4 5 6 7 8; do
      echo "    <score-part id=\"P$part\"><part-name>Part $part</part-name></score-part>"
    done
    echo '  </part-list>'
    for part in 1 2 3 4 5 6 7 8; do
      echo "  <part id=\"P$part\">"
      echo '    <measure number="1">'
      echo '      <attributes><divisions>2</divisions><key><fifths>0</fifths></key>' \
        '<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>'
      for note in C D E F G A B C; do
        echo "      <note><pitch><step>$note</step><octave>5</octave></pitch><duration>1</duration><voice>1</voice>" \
          '<type>eighth</type><stem>up</stem><notations><articulations><staccato/><accent/></articulations>' \
          '</notations></note>'
      done
      echo '      <backup><duration>8</duration></backup>'
      for note in E G E G; do
        echo "      <note><pitch><step>$note</step><octave>4</octave></pitch><duration>2</duration><voice>2</voice>" \
          '<type>quarter</type><stem>down</stem><notations><articulations><tenuto/></articulations></notations></note>'
      done
      echo '    </measure>'
      echo '  </part>'
    done
    echo '</score-partwise>'
  } > "$1"
}

if [ "${BENCH_IMPORT:-1}" != 0 ]; then
  write_import_score "$work/import.musicxml"
  repeats=$(tr ',' '\n' <<<"$sizes" | awk '{ printf "%d ", ($1 + 95) / 96 }')
  echo
  echo "MusicXML import, then a notavo-sim run over its output (load average $(load)):"
  echo
  IMPORT_REPEATS=$repeats bash scripts/bench-import.sh "$work/import.musicxml"
fi
