#!/usr/bin/env bash
# Runs notavo-import the way the README does, then notavo-sim with the plug-in
# over what it wrote, and checks what both print and write; and the importer's
# answers to bad input.
#
# Usage: check_notavo_import.sh CHECK WORK_DIR EXPECTED_DIR EXAMPLE IMPORT SIM PLUGIN
#   CHECK: import | merge | failures | roundtrip (EXAMPLE: the fixture real-score.musicxml)
set -uo pipefail
check=$1 work=$2 expected=$3 example=$4 import=$5 sim=$6 plugin=$7
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "$0")/check_common.sh"

case "$check" in
  import)
    "$import" "$example" --out "$work/score.json" > "$work/import.txt" || fail "exit code $?"
    same_as_expected "$work/import.txt" "$expected/musicxml-example.import.txt"
    same_as_expected "$work/score.json" "$expected/musicxml-example.score.json"
    # The file is written through a private temporary file, but ends with the
    # permissions of any new file.
    touch "$work/plain"
    [ "$(stat -c %a "$work/score.json")" = "$(stat -c %a "$work/plain")" ] ||
      fail "score.json has permissions $(stat -c %a "$work/score.json")" ;;
  merge)
    "$import" "$example" --out "$work/score.json" > /dev/null || fail "import: exit code $?"
    "$sim" "$work/score.json" "$plugin" --out "$work/result.json" > "$work/report.txt" || fail "merge: exit code $?"
    same_as_expected "$work/report.txt" "$expected/musicxml-example.report.txt"
    same_as_expected "$work/result.json" "$expected/musicxml-example.result.json"
    # A second run over the result changes nothing more.
    "$sim" "$work/result.json" "$plugin" > "$work/again.txt" || fail "second run: exit code $?"
    grep -q '^no entry changed$' "$work/again.txt" || fail "the second run changed entries" ;;
  failures)
    printf '<?xml version="1.0"?><html><body/></html>' > "$work/page.xml"
    printf '<score-partwise><part id="P1"><measure><note><pitch><step>C</step><octave>4</octave></pitch><duration>0</duration></note></measure></part></score-partwise>' \
      > "$work/zero.musicxml"
    # case: expected exit code, expected text on standard error, output file, arguments
    runner=()
    run_case() {
      local code=$1 text=$2 out=$3
      shift 3
      "${runner[@]}" "$import" "$@" > "$work/stdout.txt" 2> "$work/stderr.txt"
      local answer=$?
      [ "$answer" -eq "$code" ] || fail "$* answered $answer, expected $code"
      grep -qF -- "$text" "$work/stderr.txt" || { fail "$*: no \"$text\" on standard error"; cat "$work/stderr.txt"; }
      [ ! -s "$work/stdout.txt" ] || fail "$*: printed a report"
      [ -z "$out" ] || [ ! -e "$out" ] || fail "$*: left $out behind"
    }
    run_case 3 'page.xml: not a MusicXML score: the root element is <html>' "$work/a.json" "$work/page.xml" --out "$work/a.json"
    run_case 3 'zero.musicxml: part P1, measure 1, note 1: duration "0" is not a positive number' \
      "$work/b.json" "$work/zero.musicxml" --out "$work/b.json"
    run_case 3 'missing.mxl: cannot open the file' "$work/c.json" "$work/missing.mxl" --out "$work/c.json"
    run_case 2 'give the score file to write with --out' "" "$example"
    run_case 2 'unknown option --frobnicate' "" "$example" --out "$work/d.json" --frobnicate
    run_case 2 'give a MusicXML score' "" --out "$work/e.json"
    run_case 5 'cannot write the score file' "$work/no-such-dir/f.json" "$example" --out "$work/no-such-dir/f.json"
    # Files that are no scores at all.
    mkdir -p "$work/folder.musicxml"
    : > "$work/empty"
    : > "$work/empty.musicxml"
    : > "$work/empty.mxl"
    unreadable_file "$work/locked.musicxml"
    run_case 3 'folder.musicxml: a directory, not a file' "$work/g.json" "$work/folder.musicxml" --out "$work/g.json"
    run_case 3 'empty: the file is empty, not a MusicXML score' "$work/g.json" "$work/empty" --out "$work/g.json"
    run_case 3 'empty.musicxml: the file is empty' "$work/g.json" "$work/empty.musicxml" --out "$work/g.json"
    run_case 3 'empty.mxl: the file is empty' "$work/g.json" "$work/empty.mxl" --out "$work/g.json"
    run_case 5 'folder.musicxml: cannot write the score file' "" "$example" --out "$work/folder.musicxml"
    if unprivileged_case_runs; then
      runner=("${as_unprivileged[@]}")
      run_case 3 'locked.musicxml: cannot open the file' "$work/g.json" "$work/locked.musicxml" --out "$work/g.json"
      runner=()
    fi
    # A refused import leaves an existing score file as it was, and no
    # temporary file beside it.
    printf 'kept' > "$work/kept.json"
    "$import" "$work/page.xml" --out "$work/kept.json" > /dev/null 2>&1
    [ "$(cat "$work/kept.json")" = kept ] || fail "a refused import changed the existing output"
    leftovers=$(find "$work" -name '*.tmp-*')
    [ -z "$leftovers" ] || fail "temporary files left: $leftovers" ;;
  roundtrip)
    # A score with tuplets, packed voices and the leniencies: imported,
    # merged, reported; and a layer clone carries its tuplets along.
    "$import" "$example" --out "$work/score.json" > "$work/import.txt" || fail "import: exit code $?"
    same_as_expected "$work/import.txt" "$expected/real-score.import.txt"
    "$sim" "$work/score.json" "$plugin" --out "$work/result.json" > "$work/report.txt" || fail "merge: exit code $?"
    same_as_expected "$work/report.txt" "$expected/real-score.report.txt"
    tuplets=$(grep -c '"tag": "0x45035450"' "$work/score.json")
    "$sim" "$work/score.json" --clone-layer 0:3:1 --measures 1 --slots 1 --out "$work/clone.json" > /dev/null ||
      fail "clone: exit code $?"
    cloned=$(grep -c '"tag": "0x45035450"' "$work/clone.json")
    [ "$tuplets" -gt 0 ] && [ "$cloned" -eq $((2 * tuplets)) ] ||
      fail "the clone holds $cloned tuplet definitions, the score $tuplets" ;;
  *)
    fail "unknown check $check" ;;
esac
exit $status
