#!/usr/bin/env bash
# The user guide's table of known pairs is the output of
# `notavo-sim --list-pairs`, placed between two marker lines. This script
# writes it there or checks it.
#
# Usage: pair-table.sh update|check GUIDE TOOL [TOOL ARGS...]
#   update  replace the table between the markers with what TOOL prints
#   check   fail unless the table between the markers is what TOOL prints
#   TOOL    notavo-sim, possibly behind an emulator (more than one word)
# Example: scripts/pair-table.sh update docs/user-guide.md build/dev/tools/notavo-sim
set -euo pipefail
mode=$1 guide=$2
shift 2
begin='<!-- pair table: the output of notavo-sim --list-pairs, written by scripts/pair-table.sh -->'
end='<!-- end of pair table -->'

generated=$(mktemp)
trap 'rm -f "$generated" "$generated.guide"' EXIT
"$@" --list-pairs > "$generated"
[ -s "$generated" ] || { echo "pair-table: $* --list-pairs printed nothing"; exit 1; }
if [ "$(grep -cxF -- "$begin" "$guide")" != 1 ] || [ "$(grep -cxF -- "$end" "$guide")" != 1 ]; then
  echo "pair-table: $guide needs each marker line exactly once:"
  printf '  %s\n' "$begin" "$end"
  exit 1
fi

# The guide with the lines between the markers replaced by the generated table.
awk -v begin="$begin" -v end="$end" -v table="$generated" '
  $0 == begin { print; while ((getline line < table) > 0) print line; skipping = 1; next }
  $0 == end { skipping = 0 }
  !skipping { print }
' "$guide" > "$generated.guide"

case "$mode" in
  update)
    if cmp -s "$generated.guide" "$guide"; then
      echo "pair-table: $guide already holds the current table"
    else
      cat "$generated.guide" > "$guide"
      echo "pair-table: $guide now holds the current table"
    fi ;;
  check)
    if ! cmp -s "$generated.guide" "$guide"; then
      echo "FAILED: the pair table in $guide differs from what notavo-sim --list-pairs prints:"
      diff "$guide" "$generated.guide" || true
      echo "Regenerate it: scripts/pair-table.sh update $guide build/dev/tools/notavo-sim"
      exit 1
    fi
    echo "the pair table in $guide is what notavo-sim --list-pairs prints" ;;
  *)
    echo "pair-table: unknown mode $mode (update or check)"
    exit 2 ;;
esac
