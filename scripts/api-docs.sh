#!/usr/bin/env bash
# Builds the API reference of the public headers of pdk/, framework/ and shell/ with
# Doxygen (docs/api/Doxyfile) into OUT_DIR (default build/api-docs), with its
# front page (docs/api/mainpage.md) and the page of the host callbacks and
# their arguments (docs/api/callbacks.md), and fails on any warning: a public
# class, function, macro or constant without documentation, or a
# documentation comment Doxygen cannot read. Every header's opening comment
# documents the file, so that its free functions, macros and constants are in
# the reference and checked too (docs/api/comment-filter.awk). Open
# OUT_DIR/html/index.html.
# Usage: api-docs.sh [OUT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/api-docs}
command -v doxygen > /dev/null || { echo "api-docs: doxygen is not installed (scripts/setup-machine.sh installs it)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/html"
cd "$root"
export API_DOCS_ROOT=$root API_DOCS_OUT=$out
API_DOCS_INPUT="$root/docs/api/mainpage.md $root/docs/api/callbacks.md $root/pdk $root/framework $root/shell"
export API_DOCS_INPUT
if ! doxygen docs/api/Doxyfile > "$out/doxygen.log" 2> "$out/warnings.txt" || [ -s "$out/warnings.txt" ]; then
  echo "api-docs: Doxygen warned; every public class, function, macro and constant needs a comment:" >&2
  sed "s|$root/||" "$out/warnings.txt" >&2
  exit 1
fi
echo "api-docs: $out/html/index.html"
