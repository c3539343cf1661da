#!/usr/bin/env bash
# Reads the version resource back out of a Windows binary (windres decompiles
# the binary's resource section; nothing is run) and fails unless the file and
# product versions are VERSION, the product name is PRODUCT (default "KQ Merge
# Articulations") and a description is given.
# Usage: check_version_resource.sh BINARY VERSION [PRODUCT]   (WINDRES: the mingw-w64 windres)
set -euo pipefail
windres=${WINDRES:-i686-w64-mingw32-windres}
binary=$1 version=$2 product=${3:-KQ Merge Articulations}
numbers="${version//./, }, 0"

resources=$("$windres" -i "$binary" -O rc 2>&1) || { echo "FAILED: cannot read the resources of $binary"; echo "$resources"; exit 1; }
status=0
expect() {  # what, extended regular expression for one whole line
  if ! grep -Eq "^[[:space:]]*$2[[:space:]]*\$" <<< "$resources"; then
    echo "FAILED: $binary: $1 is not as expected (looked for: $2)"
    status=1
  fi
}
expect "the numeric file version" "FILEVERSION $numbers"
expect "the numeric product version" "PRODUCTVERSION $numbers"
expect "the file version text" "VALUE \"FileVersion\", \"${version//./\\.}\""
expect "the product version text" "VALUE \"ProductVersion\", \"${version//./\\.}\""
expect "the product name" "VALUE \"ProductName\", \"$product\""
expect "the description" 'VALUE "FileDescription", "[^"]+"'
if [ $status != 0 ]; then
  echo "resources of $binary:"
  echo "$resources"
  exit 1
fi
echo "version resource of $binary: $version, $product"
