#!/usr/bin/env bash
# notavo-sim --html over a run that changes more measures than a page draws:
# the first ones are drawn, and the page says how many were left out.
#
# Usage: check_html_limit.sh WORK_DIR NOTAVO_GEN NOTAVO_SIM MERGE_PLUGIN
set -uo pipefail
work=$1 gen=$2 sim=$3 plugin=$4
rm -rf "$work" && mkdir -p "$work"
fail() { echo "check_html_limit: $*" >&2; exit 1; }
# One staff of 300 measures, nearly every entry a pair with its composite defined.
"$gen" "$work/score.json" --entries 1200 --staves 1 --layers 1 --pairs 90 --singles 5 --missing 0 > /dev/null ||
  fail "notavo-gen: exit code $?"
timeout 300 "$sim" "$work/score.json" "$plugin" --json --html "$work/page.html" > "$work/report.json" ||
  fail "notavo-sim: exit code $?"
changed=$(node -e 'const r = require(process.argv[1]); console.log(new Set(r.changes.map((c) => c.measure)).size)' \
  "$work/report.json")
[ "$changed" -gt 200 ] || fail "the run changed only $changed measures"
drawn=$(grep -c '<section class="measure"' "$work/page.html")
[ "$drawn" = 200 ] || fail "$drawn measures drawn, not 200"
grep -qF "<p id=\"left-out\">$((changed - 200)) changed measures are not drawn" "$work/page.html" ||
  fail "the page does not say that $((changed - 200)) measures were left out"
grep -qF '<section class="measure" id="measure-1">' "$work/page.html" || fail "the first measure is not drawn"
