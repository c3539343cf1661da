#!/usr/bin/env bash
# Runs notavo-sim the way the README does and checks what it prints, writes
# and answers. The same expected files serve the Linux and the Windows build,
# so the outputs must be equal byte for byte.
#
# Usage: check_notavo_sim.sh CHECK WORK_DIR EXPECTED_DIR EXAMPLE PLUGIN TOOL [TOOL ARGS...]
#   CHECK: report | json | document | failures | hostversion | clone | reordered | windows | author | plugins
#          (report and document of one run, for a build whose every start is
#          costly)
#   TOOL may be more than one word (an emulator and the program).
set -uo pipefail
check=$1 work=$2 expected=$3 example=$4 plugin=$5
shift 5
tool=("$@")
selection=(--measures 1-3 --positions 0-1024)
mkdir -p "$work"
source "$(dirname "$0")/check_common.sh"

case "$check" in
  report)
    "${tool[@]}" "$example" "$plugin" "${selection[@]}" > "$work/report.txt" || fail "exit code $?"
    same_as_expected "$work/report.txt" "$expected/merge-example.report.txt"
    # The host protocol's values only with --verbose, in place of their words.
    "${tool[@]}" "$example" "$plugin" "${selection[@]}" --verbose > "$work/verbose.txt" || fail "--verbose: exit code $?"
    diff <(grep -v '^init: accepted$' "$work/report.txt") \
         <(grep -v -e '^init: answered 1, host flags 0x00000001$' -e '^  values: 1, 0$' "$work/verbose.txt") > /dev/null ||
      fail "--verbose does not add exactly Init's flag word and the menu item's values"
    # Staves without a full name, or whose name is only tags, go by number.
    printf '%s' '{"measures": 1, "staves": [1, {"number": 2, "fullName": "^size(9)"}],
      "fonts": {"1": "Solvane"}, "articulationDefinitions": [{"number": 1, "font": "Solvane", "character": 1},
      {"number": 2, "font": "Solvane", "character": 2}],
      "cells": [{"measure": 1, "staff": 1, "layer": 0, "entries": [{"number": 1, "duration": 1024, "position": 0,
                 "articulations": [{"definition": 1}, {"definition": 2}]}]},
                {"measure": 1, "staff": 2, "layer": 0, "entries": [{"number": 2, "duration": 1024, "position": 0,
                 "articulations": [{"definition": 1}, {"definition": 2}]}]}]}' > "$work/unnamed.json"
    "${tool[@]}" "$work/unnamed.json" "$plugin" > "$work/unnamed.txt" || fail "unnamed staves: exit code $?"
    for place in "measure 1, beat 1 (position 0), staff 1, layer 1, entry 1:" \
                 "measure 1, beat 1 (position 0), staff 2, layer 1, entry 2:"; do
      grep -qF -- "$place" "$work/unnamed.txt" || fail "unnamed staves: no \"$place\" in the report"
    done
    # --calls lists every host call of the run and leaves the report as it is.
    "${tool[@]}" "$example" "$plugin" "${selection[@]}" --calls "$work/calls.txt" > "$work/report-calls.txt" ||
      fail "--calls: exit code $?"
    same_as_expected "$work/report-calls.txt" "$expected/merge-example.report.txt"
    # Articulation records of 14 bytes, as a host with longer records would
    # hold them: the plug-in saves its 10-byte layout, and the report names
    # each record the run left at another size (the example's records keep
    # theirs, and its report says nothing of sizes).
    printf '%s' '{"measures": 1, "staves": [1], "fonts": {"1": "Solvane"},
      "articulationDefinitions": [{"number": 1, "font": "Solvane", "character": 46},
        {"number": 2, "font": "Solvane", "character": 62}, {"number": 3, "font": "Solvane", "character": 249}],
      "cells": [{"measure": 1, "staff": 1, "layer": 0, "entries": [
        {"number": 1, "duration": 1024, "position": 0, "flags": "0x40200000"},
        {"number": 2, "duration": 1024, "position": 1024, "flags": "0x40200000"}]}],
      "records": [{"tag": "0x6564494D", "key": "0100000000000000", "bytes": "0100000000000c000000a1b2c3d4"},
        {"tag": "0x6564494D", "key": "0100000001000000", "bytes": "0200000000000c000000e5f60718"},
        {"tag": "0x6564494D", "key": "0200000000000000", "bytes": "0100000000000c0000000000"}]}' > "$work/long.json"
    "${tool[@]}" "$work/long.json" "$plugin" > "$work/long.txt" || fail "long records: exit code $?"
    grep -qxF 'warning: 1 record left at another size by the run:' "$work/long.txt" &&
      grep -qxF '  edIM, entry 1, inci 0: 14 bytes before, 10 after' "$work/long.txt" ||
      { fail "long records: the resized record was not named"; cat "$work/long.txt"; }
    "${tool[@]}" "$work/long.json" "$plugin" --json > "$work/long.json.txt" || fail "long records json: exit code $?"
    grep -qF '"record": "edIM, entry 1, inci 0",' "$work/long.json.txt" ||
      fail "long records: the JSON report does not name the resized record"
    # Each record call names its record: tag, key's parts and kind.
    grep -qxE 'NX_DeleteEData edIM, entry 1, inci 1 \(articulation\); [0-9]+' "$work/calls.txt" ||
      fail "--calls does not name the record of entry 1's deleted articulation"
    saves=$(grep -c '^NX_SaveEData ' "$work/calls.txt")
    grep -q "^host calls of the run: $saves record saves," "$work/report-calls.txt" ||
      fail "--calls lists $saves saves; the report counts others" ;;
  json)
    "${tool[@]}" "$example" "$plugin" "${selection[@]}" --json > "$work/report.json" || fail "exit code $?"
    same_as_expected "$work/report.json" "$expected/merge-example.report.json" ;;
  document)
    rm -f "$work/result.json"
    "${tool[@]}" "$example" "$plugin" "${selection[@]}" --out "$work/result.json" > /dev/null || fail "exit code $?"
    same_as_expected "$work/result.json" "$expected/merge-example.result.json"
    # A second run over the result changes nothing more inside the selection.
    "${tool[@]}" "$work/result.json" "$plugin" "${selection[@]}" --out "$work/again.json" > "$work/again.txt" ||
      fail "second run: exit code $?"
    grep -q '^no entry changed$' "$work/again.txt" || fail "the second run changed entries"
    same_as_expected "$work/again.json" "$expected/merge-example.result.json" ;;
  windows)
    rm -f "$work/result.json"
    "${tool[@]}" "$example" "$plugin" "${selection[@]}" --out "$work/result.json" > "$work/report.txt" ||
      fail "exit code $?"
    same_as_expected "$work/report.txt" "$expected/merge-example.report.txt"
    same_as_expected "$work/result.json" "$expected/merge-example.result.json" ;;
  failures)
    printf '{"measures": 2, "staves": [1], "cells": [{"measure": 3, "staff": 1, "layer": 0, "entries": []}]}' \
      > "$work/bad.json"
    # case: expected exit code, expected text on standard error, arguments
    runner=()
    run_case() {
      local code=$1 text=$2
      shift 2
      "${runner[@]}" "${tool[@]}" "$@" > "$work/out.txt" 2> "$work/err.txt"
      local answer=$?
      [ "$answer" -eq "$code" ] || fail "$* answered $answer, expected $code"
      grep -qF -- "$text" "$work/err.txt" || { fail "$*: no \"$text\" on standard error"; cat "$work/err.txt"; }
      [ ! -s "$work/out.txt" ] || fail "$*: printed a report"
    }
    run_case 3 'bad.json: at /cells/0/measure: value 3 is outside 1..2' "$work/bad.json" "$plugin"
    run_case 3 'cannot open the file' "$work/missing.json" "$plugin"
    run_case 4 'cannot load the plug-in: ' "$example" "$work/missing-plugin"
    run_case 2 'unknown option --frobnicate' "$example" "$plugin" --frobnicate
    run_case 2 'give a score file and a plug-in' "$example"
    run_case 2 '--measures: the score has measures 1 to 4' "$example" "$plugin" --measures 2-9
    run_case 2 '--slots needs A or A-B' "$example" "$plugin" --slots x
    run_case 2 '--positions needs P-Q' "$example" "$plugin" --positions 12
    run_case 5 'cannot write the resulting document' "$example" "$plugin" --out "$work/no-such-dir/result.json"
    run_case 2 '--host-version needs a version' "$example" "$plugin" --host-version 0x123456789
    # Files that are no score files at all, and no plug-in.
    mkdir -p "$work/folder.json"
    : > "$work/empty"
    : > "$work/empty.json"
    unreadable_file "$work/locked.json"
    run_case 3 'folder.json: a directory, not a file' "$work/folder.json" "$plugin"
    run_case 3 'empty: the file is empty, not a score file' "$work/empty" "$plugin"
    run_case 3 'empty.json: the file is empty, not a score file' "$work/empty.json" "$plugin"
    run_case 4 'cannot load the plug-in: ' "$example" "$work/folder.json"
    run_case 4 'cannot load the plug-in: ' "$example" "$work/empty.json"
    run_case 5 'cannot write the resulting document' "$example" "$plugin" --out "$work/folder.json"
    if unprivileged_case_runs; then
      runner=("${as_unprivileged[@]}")
      run_case 3 'locked.json: cannot open the file' "$work/locked.json" "$plugin"
      runner=()
    fi ;;
  hostversion)
    # A region given as bytes of the short layout: only an older host reads it.
    zeros=$(printf '0%.0s' $(seq 1 176))
    printf '{"measures": 2, "staves": [1], "measureNumberRegions": [{"number": 1, "bytes": "%s", "endMeasure": 2, "startNumber": 1}]}' \
      "$zeros" > "$work/regions.json"
    "${tool[@]}" "$work/regions.json" "$plugin" --host-version 0x0E000000 --out "$work/regions-out.json" \
      > "$work/regions.txt" || fail "exit code $?"
    grep -qF 'handshake: host version 0x0e000000, plug-in answered' "$work/regions.txt" ||
      fail "the handshake did not give the host version"
    grep -qF '"endMeasure": 2' "$work/regions-out.json" || fail "the region was not written readably"
    "${tool[@]}" "$work/regions.json" "$plugin" > /dev/null 2> "$work/regions-err.txt" &&
      fail "the default host read a region of the short layout"
    grep -qF 'regions.json: at /measureNumberRegions/0/bytes: expected 196 bytes, found 88' "$work/regions-err.txt" ||
      fail "no reason given for the refused region" ;;
  clone)
    # Violin I's layer 0 copied to the Flute's empty layer 1: the report lists
    # the entries created; the written document holds them with their
    # articulations, and the plug-in runs over it.
    rm -f "$work/clone.json"
    "${tool[@]}" "$example" --clone-layer 0:2:1 --out "$work/clone.json" > "$work/clone.txt" || fail "exit code $?"
    same_as_expected "$work/clone.txt" "$expected/clone-example.report.txt"
    "${tool[@]}" "$example" --clone-layer 0:2:1 --json > "$work/clone-report.json" || fail "json: exit code $?"
    grep -q '"done": true' "$work/clone-report.json" || fail "the JSON report does not say done"
    "${tool[@]}" "$work/clone.json" "$plugin" > "$work/clone-merge.txt" || fail "merge over the clone: exit code $?"
    grep -qF 'measure 1, beat 2 (position 1024), Flute, layer 2, entry 18' "$work/clone-merge.txt" ||
      fail "the merge run did not reach the cloned entries"
    # Cloning the clone back over itself: the copies replace the entries there.
    "${tool[@]}" "$work/clone.json" --clone-layer 1:2:1 --slots 2 --measures 1-1 > "$work/again.txt" ||
      fail "second clone: exit code $?"
    grep -qF 'entries replaced: 17, 18, 19, 20' "$work/again.txt" || fail "the replaced entries were not listed"
    run_clone_refusal() {
      local text=$1
      shift
      "${tool[@]}" "$@" > "$work/out.txt" 2> "$work/err.txt"
      local answer=$?
      [ "$answer" -eq 2 ] || fail "$* answered $answer, expected 2"
      grep -qF -- "$text" "$work/err.txt" || { fail "$*: no \"$text\" on standard error"; cat "$work/err.txt"; }
    }
    run_clone_refusal '--clone-layer: the score has slots 1 to 2' "$example" --clone-layer 0:3:1
    run_clone_refusal '--clone-layer: the score has layers 0 to 3' "$example" --clone-layer 0:2:4
    run_clone_refusal '--clone-layer: the copy would run past measure 4' "$example" --clone-layer 0:2:1:2
    run_clone_refusal '--clone-layer takes a score file and no plug-in' "$example" "$plugin" --clone-layer 0:2:1
    run_clone_refusal '--clone-layer needs L:S:T' "$example" --clone-layer 0:2 ;;
  reordered)
    # The second example's staves are in the order 3, 1, 2: the top two slots
    # change Oboe and Violin I and leave the Cello; the whole score reaches all.
    reordered="$(dirname "$example")/reordered-staves.json"
    "${tool[@]}" "$reordered" "$plugin" --slots 1-2 > "$work/reordered.txt" || fail "exit code $?"
    same_as_expected "$work/reordered.txt" "$expected/reordered-staves.report.txt"
    "${tool[@]}" "$reordered" "$plugin" > "$work/reordered-all.txt" || fail "whole score: exit code $?"
    grep -q '^totals: 6 entries changed of 6 with articulations;' "$work/reordered-all.txt" ||
      fail "the whole score did not change every entry"
    # The layer clone takes its staves by slot as well.
    "${tool[@]}" "$reordered" --clone-layer 0:3:1 --slots 1 > "$work/reordered-clone.txt" || fail "clone: exit code $?"
    grep -qF 'clone: layer 0 of Oboe, measures 1 to 2 -> layer 1 of Cello, from measure 1' "$work/reordered-clone.txt" ||
      fail "the clone did not go from the top slot to the third" ;;
  author)
    # PLUGIN is the console probe: what it prints goes to standard error, and
    # the report stays the tool's own.
    "${tool[@]}" "$example" "$plugin" --json > "$work/probe.json" 2> "$work/probe-err.txt" || fail "exit code $?"
    jq -e '.invoke == 7 and (.menuItems | length) == 2' "$work/probe.json" > /dev/null ||
      fail "--json is not the report's valid JSON"
    for line in 'console probe: printf, unflushed' 'console probe: std::cout'; do
      grep -qxF "$line" "$work/probe-err.txt" || fail "\"$line\" is not on standard error"
    done
    # Its alerts, in the order it showed them, in the JSON and the text report.
    jq -e '.alerts == ["console probe: first alert", "console probe: second alert,\nof two lines"]' \
      "$work/probe.json" > /dev/null || fail "--json does not give the alerts in order"
    "${tool[@]}" "$example" "$plugin" > "$work/probe.txt" 2> /dev/null || fail "text report: exit code $?"
    diff <(sed -n '/^terminated$/,/^$/p' "$work/probe.txt") - > /dev/null <<'ALERTS' || fail "the text report does not show the alerts in order"
terminated
alert: console probe: first alert
alert: console probe: second alert,
       of two lines

ALERTS
    # A plug-in without a rule of its own gets no reasons, and no word of the merge.
    grep -v '^score: ' "$work/probe.txt" | grep -qiE 'merge|pair|left as they were|why:' && fail "the probe's report speaks of the merge"
    jq -e '.leftAloneRule == null and .leftAlone == []' "$work/probe.json" > /dev/null ||
      fail "the probe's JSON report gives reasons"
    "${tool[@]}" "$example" "$plugin" --item 1 > "$work/item.txt" 2> /dev/null || fail "--item 1: exit code $?"
    for line in 'invoked menu item: 1' 'menu status: disabled' 'invoke: answered 9'; do
      grep -qxF "$line" "$work/item.txt" || fail "--item 1: no \"$line\" in the report"
    done
    "${tool[@]}" "$example" "$plugin" --item 2 > "$work/out.txt" 2> "$work/err.txt"
    [ $? -eq 2 ] || fail "--item 2 did not answer 2"
    grep -qF -- '--item: the plug-in has menu items 0 to 1' "$work/err.txt" || fail "--item 2: no reason given"
    # A file that is no library: the loader's own reason.
    "${tool[@]}" "$example" "$example" > "$work/out.txt" 2> "$work/err.txt"
    [ $? -eq 4 ] || fail "a score as plug-in did not answer 4"
    grep -qE 'cannot load the plug-in: .+' "$work/err.txt" || fail "no loader reason: $(cat "$work/err.txt")"
    # A library without the entry points (LIBRARY_WITHOUT_EXPORTS): named.
    "${tool[@]}" "$example" "$LIBRARY_WITHOUT_EXPORTS" > "$work/out.txt" 2> "$work/err.txt"
    [ $? -eq 4 ] || fail "a library without entry points did not answer 4"
    grep -qF 'not a plug-in with the six entry points; missing: NotavoExtensionVersion NotavoExtensionInit' \
      "$work/err.txt" || fail "the missing entry points are not named: $(cat "$work/err.txt")" ;;
  plugins)
    # PLUGIN is the merge; SPLIT_PLUGIN and TEMPLATE_PLUGIN (environment) the
    # others. The split over the merge's result speaks of the split: the
    # composites it left outside the selection among them.
    "${tool[@]}" "$example" "$plugin" "${selection[@]}" --out "$work/merged.json" > /dev/null || fail "merge: exit code $?"
    "${tool[@]}" "$work/merged.json" "$SPLIT_PLUGIN" --measures 1-2 > "$work/split.txt" || fail "split: exit code $?"
    same_as_expected "$work/split.txt" "$expected/split-example.report.txt"
    "${tool[@]}" "$work/merged.json" "$SPLIT_PLUGIN" --measures 1-2 --json > "$work/split.json" ||
      fail "split json: exit code $?"
    jq -e '.leftAloneRule == "split" and (.leftAlone | map(.reason)) == ["outsideSelection"]' "$work/split.json" \
      > /dev/null || fail "the split's JSON report does not give its own reasons"
    # The template's run (it moves articulations over their notes) is told
    # articulation by articulation, with no word of the merge.
    "${tool[@]}" "$example" "$TEMPLATE_PLUGIN" > "$work/template.txt" || fail "template: exit code $?"
    grep -qxF '    rewritten: staccato (Solvane 46) moved from 4, -12 to 0, -12' "$work/template.txt" ||
      fail "the template's moved articulation is not told"
    grep -v '^score: ' "$work/template.txt" | grep -qiE 'merge|pair|left as they were|why:' && fail "the template's report speaks of the merge"
    grep -qxF 'no other record changed' "$work/template.txt" || fail "the template's report names other records" ;;
  *)
    fail "unknown check $check" ;;
esac
exit $status
