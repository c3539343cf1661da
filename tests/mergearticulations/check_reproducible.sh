#!/usr/bin/env bash
# The release is reproducible: the plug-in built a second time from the same
# sources, in another build tree, and packed again a moment later gives the
# same zip, sum file and debug file byte for byte.
# Usage: check_reproducible.sh SOURCE_DIR BUILD_DIR WORK_DIR
#   BUILD_DIR: a built win32 tree; the second build goes to WORK_DIR/build
#   (only the plug-in, without tests).
set -uo pipefail
source_dir=$1 build_dir=$2 work=$3
status=0
fail() {
  echo "FAILED: $*"
  status=1
}

rm -rf "$work/first" "$work/second"
mkdir -p "$work"
echo "building the plug-in a second time in $work/build"
(cmake -S "$source_dir" --preset win32 -B "$work/build" -DNOTAVO_BUILD_TESTS=OFF > "$work/build.log" &&
 cmake --build "$work/build" -j 2 --target MergeArticulations >> "$work/build.log") ||
  { cat "$work/build.log"; echo "FAILED: the second build"; exit 1; }
bash "$source_dir/scripts/make-package.sh" "$build_dir" "$work/first" > /dev/null || { echo "FAILED: packing"; exit 1; }
sleep 2  # a later time of day, which the zip must not show
bash "$source_dir/scripts/make-package.sh" "$work/build" "$work/second" > /dev/null || { echo "FAILED: packing"; exit 1; }

count=0
for file in "$work"/first/*; do
  count=$((count + 1))
  cmp "$file" "$work/second/$(basename "$file")" || fail "$(basename "$file") differs between the two builds"
done
[ "$count" = 3 ] || fail "expected a zip, its sum and its debug file, found $count files"
[ $status = 0 ] && echo "built and packed twice: the same $(basename "$work"/first/*.zip) byte for byte"
exit $status
