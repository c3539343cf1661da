#!/usr/bin/env bash
# The import's growth with the size of the score. Builds notavo-import in the
# Release preset `bench` (build/bench), repeats the measures of a score
# (default: the round-trip fixture tests/tools/fixtures/real-score.musicxml;
# or the partwise score given as $1) 1, 10, 100, 1,000 and 10,000 times
# (override with IMPORT_REPEATS="1 10 100") in every part, numbered on, and
# times notavo-import on each: wall and user time, peak resident memory, and
# the growth exponent log(time ratio) / log(size ratio) from the size before;
# then runs notavo-sim with the merge plug-in over the imported score file:
# its wall time, and the wall time of import and run together, what a user
# waits from a MusicXML file to a merged score.
# A second table imports scores of one measure that carries 4,096 to 16,384
# words (WORDS_COUNTS="a b c"): every word is an expression of that one
# measure, so the import appends thousands of incidences to one owner.
# A benchmark, not a test: nothing here runs in CI.
set -euo pipefail
cd "$(dirname "$0")/.."
score=${1:-tests/tools/fixtures/real-score.musicxml}
repeats=${IMPORT_REPEATS:-1 10 100 1000 10000}
build=build/bench

bash scripts/configure.sh bench
cmake --build --preset bench -j 2 --target notavo-import notavo-sim MergeArticulations >/dev/null
plugin=$build/mergearticulations/MergeArticulations.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The score with the measures of each part written `times` times; measure
# number attributes count on from 1.
repeat_score() {  # score times
  awk -v times="$2" '
    /<measure[ >]/ { inMeasure = 1 }
    inMeasure { body = body $0 "\n" }
    !inMeasure && /<\/part>/ {
      count = 0
      for (t = 0; t < times; ++t) {
        text = body
        out = ""
        while (match(text, /<measure number="[^"]*"/)) {
          out = out substr(text, 1, RSTART - 1) "<measure number=\"" (++count) "\""
          text = substr(text, RSTART + RLENGTH)
        }
        printf "%s%s", out, text
      }
      body = ""
    }
    !inMeasure { print }
    /<\/measure>/ { inMeasure = 0 }
  ' "$1"
}

echo "machine: $(nproc) cores, $(uname -m), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "score: $score"
echo "| repeats | MusicXML | entries | import: wall | user | peak resident | growth exponent (user) | then notavo-sim: wall | import and run: wall |"
echo "|---|---|---|---|---|---|---|---|---|"
last_user="" last_size=""
for times in $repeats; do
  repeat_score "$score" "$times" > "$work/score.musicxml"
  /usr/bin/time -f "%e %U %M" -o "$work/time.txt" \
    "$build/tools/notavo-import" "$work/score.musicxml" --out "$work/score.json" > "$work/report.txt"
  read -r wall user peak < "$work/time.txt"
  /usr/bin/time -f "%e" -o "$work/run-time.txt" \
    "$build/tools/notavo-sim" "$work/score.json" "$plugin" --out "$work/result.json" > "$work/run-report.txt"
  run_wall=$(cat "$work/run-time.txt")
  entries=$(sed -n 's/^entries: \([0-9]*\).*/\1/p' "$work/report.txt")
  growth=$(awk -v t="$user" -v lt="$last_user" -v s="$times" -v ls="$last_size" 'BEGIN {
    if (lt == "" || lt <= 0 || t <= 0) print "–"; else printf "%.2f", log(t / lt) / log(s / ls) }')
  total=$(awk -v a="$wall" -v b="$run_wall" 'BEGIN { printf "%.2f", a + b }')
  echo "| $times | $(du -k "$work/score.musicxml" | cut -f1) KiB | $entries | $wall s | $user s | $((peak / 1024)) MiB | $growth |" \
    "$run_wall s | $total s |"
  last_user=$user last_size=$times
done

# One part, one measure holding `count` words and a whole rest.
words_score() {  # count
  awk -v count="$1" 'BEGIN {
    print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    print "<score-partwise version=\"3.1\"><part-list><score-part id=\"P1\"><part-name>Flute</part-name></score-part></part-list>"
    print "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>"
    for (i = 0; i < count; ++i) printf "<direction><direction-type><words>word %d</words></direction-type></direction>\n", i
    print "<note><rest/><duration>4</duration><type>whole</type></note></measure></part></score-partwise>"
  }'
}

echo
echo "| words in one measure | MusicXML | import: wall | user | growth exponent (user) |"
echo "|---|---|---|---|---|"
last_user="" last_size=""
for count in ${WORDS_COUNTS:-4096 8192 16384}; do
  words_score "$count" > "$work/words.musicxml"
  /usr/bin/time -f "%e %U" -o "$work/time.txt" \
    "$build/tools/notavo-import" "$work/words.musicxml" --out "$work/words.json" > "$work/report.txt"
  read -r wall user < "$work/time.txt"
  growth=$(awk -v t="$user" -v lt="$last_user" -v s="$count" -v ls="$last_size" 'BEGIN {
    if (lt == "" || lt <= 0 || t <= 0) print "–"; else printf "%.2f", log(t / lt) / log(s / ls) }')
  echo "| $count | $(du -k "$work/words.musicxml" | cut -f1) KiB | $wall s | $user s | $growth |"
  last_user=$user last_size=$count
done
