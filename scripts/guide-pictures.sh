#!/usr/bin/env bash
# Makes the user guide's pictures of a real merge (docs/pictures/*.png): runs
# the merge over the bundled example with notavo-sim --html, as
# scripts/run-example.sh does, and lets headless Chromium draw each chosen
# measure's before and after pictures from that page.
#
# Usage: scripts/guide-pictures.sh [BUILD_DIR]   (default build/release, in
# which notavo-sim and the plug-in are built; scripts/run-example.sh builds them)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/notavo-sim" examples/merge-example.json "$build/mergearticulations/MergeArticulations.so" \
  --measures 1-3 --positions 0-1024 --html "$work/page.html" > /dev/null
mkdir -p docs/pictures
# measure, picture, window height
for picture in "1 merge-measure-1 275" "2 merge-measure-2 205"; do
  read -r measure name height <<< "$picture"
  # The page's style and the measure's section alone, on a page of its own.
  node -e '
    const page = require("fs").readFileSync(process.argv[1], "utf8");
    const style = page.match(/<style>[\s\S]*?<\/style>/)[0];
    const start = page.indexOf("<section class=\"measure\" id=\"measure-" + process.argv[2] + "\">");
    const section = page.slice(start, page.indexOf("</section>", start) + 10).replace(/<h2>[^<]*<\/h2>/, "");
    process.stdout.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + style +
                         "<style>body{margin:8px}</style></head><body>" + section + "</body></html>");
  ' "$work/page.html" "$measure" > "$work/$name.html"
  profile=$(mktemp -d "$work/profile.XXXXXX")
  timeout 120 /usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$profile" \
    --hide-scrollbars --screenshot="docs/pictures/$name.png" --window-size="900,$height" \
    "file://$work/$name.html" 2> /dev/null
done
echo "guide-pictures: docs/pictures/ written" >&2
