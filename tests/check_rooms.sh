#!/usr/bin/env bash
# Each room (top folder) may include only the rooms listed before it here and
# itself: an include that runs from a lower room into a higher one fails, with
# the file and the line. The order is the room map's of docs/architecture.md.
# Usage: check_rooms.sh SOURCE_DIR
set -euo pipefail
cd "$1"
rooms=(pdk framework symbols shell articulationedits mergearticulations plugins simhost documents cli loader
  validate tools)
declare -A rank
for i in "${!rooms[@]}"; do rank[${rooms[$i]}]=$i; done
failed=0
for room in "${rooms[@]}"; do
  while IFS=: read -r file line included; do
    target=${included#*\"}
    target=${target%%/*}
    [ -n "${rank[$target]+set}" ] || continue  # a file of the same folder, or not a room
    if [ "${rank[$target]}" -gt "${rank[$room]}" ]; then
      echo "FAILED: $file:$line: the room $room includes $target, a room above it: $included"
      failed=1
    fi
  done < <(grep -rnE '^#include "[a-z]+/' "$room" --include='*.h' --include='*.cpp' || true)
done
[ "$failed" = 0 ] && echo "every include runs to the room itself or a room below it"
exit "$failed"
