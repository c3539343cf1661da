#!/usr/bin/env bash
# notavo-sim --html as a person looks at it: runs a plug-in with --html and
# --json, lets headless Chromium draw the page (its DOM and a screenshot), and
# checks both against the report (check_html_page.js).
#
# Usage: check_html_page.sh WORK_DIR NOTAVO_SIM SCORE PLUGIN before|after|none [notavo-sim options...]
#   before|after: where the changed entries show combined glyphs. With
#   MERGE_FIRST (environment) naming the merge plug-in, the score is first
#   merged over its measures 1 to 3, and PLUGIN runs over that result.
set -uo pipefail
work=$1 sim=$2 score=$3 plugin=$4 composites=$5
shift 5
options=("$@")
here=$(cd "$(dirname "$0")" && pwd)
browser=${NOTAVO_CHROMIUM:-/usr/bin/chromium}
[ -x "$browser" ] || { echo "check_html_page: no $browser (scripts/setup-machine.sh installs chromium)" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"
if [ -n "${MERGE_FIRST:-}" ]; then
  timeout 300 "$sim" "$score" "$MERGE_FIRST" --measures 1-3 --out "$work/merged.json" > /dev/null ||
    { echo "check_html_page: the merge before the run: exit code $?" >&2; exit 1; }
  score=$work/merged.json
fi
timeout 300 "$sim" "$score" "$plugin" "$@" --json --html "$work/page.html" > "$work/report.json" ||
  { echo "check_html_page: notavo-sim: exit code $?" >&2; exit 1; }
grep -qiE '(src|href)="(https?:)?//' "$work/page.html" && { echo "check_html_page: the page refers to the network" >&2; exit 1; }
# Without Node, or without Verovio, --html is refused before the run and
# writes nothing; the run without --html reports as it always does.
refused() {  # what stderr must say, then the environment
  local say=$1
  shift
  env "$@" "$sim" "$score" "$plugin" "${options[@]}" --html "$work/refused.html" > "$work/refused.txt" 2> "$work/refused.err"
  local code=$?
  [ "$code" = 2 ] || { echo "check_html_page: $*: exit code $code, not 2" >&2; exit 1; }
  grep -qF -- "$say" "$work/refused.err" || { echo "check_html_page: $*: stderr does not say \"$say\"" >&2; exit 1; }
  [ ! -e "$work/refused.html" ] && [ ! -s "$work/refused.txt" ] ||
    { echo "check_html_page: $*: a refused --html wrote something" >&2; exit 1; }
}
mkdir -p "$work/no-verovio" && cp "$here/../../tools/engrave/engrave.js" "$work/no-verovio/"
refused "--html: Node ($work/no-node) was not found" NOTAVO_NODE="$work/no-node"
refused "--html: Verovio is not installed" NOTAVO_ENGRAVE_DIR="$work/no-verovio"
NOTAVO_NODE="$work/no-node" "$sim" "$score" "$plugin" "$@" --json > "$work/without-node.json" ||
  { echo "check_html_page: the run without Node: exit code $?" >&2; exit 1; }
cmp -s "$work/report.json" "$work/without-node.json" ||
  { echo "check_html_page: the report without Node differs from the report beside the page" >&2; exit 1; }
# A new, empty profile each time, and nothing that reaches out to the network.
browse() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$profile" \
    "$@" "file://$work/page.html" 2> "$work/browser.log"
}
browse --dump-dom > "$work/dom.html" || { echo "check_html_page: chromium --dump-dom failed" >&2; tail -5 "$work/browser.log" >&2; exit 1; }
browse --screenshot="$work/page.png" --window-size=1200,900 > /dev/null ||
  { echo "check_html_page: chromium --screenshot failed" >&2; tail -5 "$work/browser.log" >&2; exit 1; }
[ -s "$work/page.png" ] || { echo "check_html_page: no screenshot" >&2; exit 1; }
timeout 120 node "$here/check_html_page.js" "$work/report.json" "$work/dom.html" "$work/page.png" "$composites"
