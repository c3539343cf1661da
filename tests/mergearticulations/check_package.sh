#!/usr/bin/env bash
# Checks the release zip made from a win32 build tree: its name and SHA-256
# sum, exactly the three files in one folder, the DLL as built, with the
# version resource of VERSION and only system DLLs imported, the user guide
# (the README's section "Using the plug-in", without its comment lines) and
# the licence.
# Usage: check_package.sh [--pack] SOURCE_DIR BUILD_DIR DIST_DIR VERSION
#   --pack  first make the zip in DIST_DIR with scripts/make-package.sh
set -uo pipefail
pack=no
if [ "${1:-}" = --pack ]; then pack=yes; shift; fi
source_dir=$1 build_dir=$2 dist_dir=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
name=MergeArticulations-$version-win32
status=0
fail() {
  echo "FAILED: $*"
  status=1
}

if [ $pack = yes ]; then
  rm -rf "$dist_dir"
  bash "$source_dir/scripts/make-package.sh" "$build_dir" "$dist_dir" > /dev/null || { echo "FAILED: packing"; exit 1; }
fi
zip=$(cd "$dist_dir" 2>/dev/null && pwd)/$name.zip
[ -f "$zip" ] || { echo "FAILED: no $zip"; ls -l "$dist_dir"; exit 1; }
(cd "$dist_dir" && sha256sum --quiet -c "$name.zip.sha256") || fail "the SHA-256 sum beside $zip does not hold"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$zip") || { echo "FAILED: cannot unpack $zip"; exit 1; }
files=$(cd "$unpacked" && find . -type f | sort)
expected_files=$(printf './%s/%s\n' "$name" LICENSE.txt "$name" MergeArticulations.dll "$name" USER-GUIDE.txt)
[ "$files" = "$expected_files" ] || fail "the zip holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"
folder=$unpacked/$name

dll=$folder/MergeArticulations.dll
cmp -s "$dll" "$build_dir/mergearticulations/MergeArticulations.dll" || fail "the zip's DLL is not the built one"
bash "$here/check_imports.sh" "$dll" || status=1
bash "$here/check_version_resource.sh" "$dll" "$version" || status=1

# Text files: Windows line ends throughout; without them, the sources' text.
for text in USER-GUIDE.txt LICENSE.txt; do
  if [ -f "$folder/$text" ] && grep -qv $'\r$' "$folder/$text"; then fail "$text has lines without CR LF"; fi
done
guide=$(tr -d '\r' < "$folder/USER-GUIDE.txt" 2>/dev/null)
[ "$(head -1 <<< "$guide")" = "# KQ Merge Articulations $version" ] || fail "the guide's title does not name version $version"
section=$(sed -n '/^## Using the plug-in$/,$p' "$source_dir/README.md" | sed '1!{/^## /,$d}' | grep -v '^<!--.*-->$')
[ "$(tail -n +3 <<< "$guide")" = "$section" ] || fail "the guide is not the README's section \"Using the plug-in\""
grep -q '^| Solvane | 46 | 62 | 249 |$' <<< "$guide" || fail "the guide has no table of known pairs"
[ "$(tr -d '\r' < "$folder/LICENSE.txt" 2>/dev/null)" = "$(cat "$source_dir/LICENSE")" ] || fail "LICENSE.txt is not the licence"

[ $status = 0 ] && echo "package $zip: the DLL, the guide and the licence of version $version, checked"
exit $status
