#!/usr/bin/env bash
# Makes the release: builds the plug-in in the win32 preset (a Release build),
# packs it with its user guide and licence into
# dist/MergeArticulations-<version>-win32.zip with a SHA-256 sum beside it,
# and checks the zip (files, version resource, imports) before saying so.
# Installs whatever the machine lacks first. Publishes nothing.
# Usage: package.sh [PLUGIN]   another plug-in of the tree (for example
# SplitArticulations), packed the same way into dist/PLUGIN-<version>-win32.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-machine.sh >/dev/null
cmake --preset win32 >/dev/null
plugin=${1:-MergeArticulations}
cmake --build --preset win32 -j "$(nproc)" --target "$plugin"
zip=$(bash scripts/make-package.sh build/win32 dist "$plugin")
version=$(sed -n 's/^#define KQ_VERSION_STRING "\(.*\)"$/\1/p' build/win32/generated/product_version.h)
if [ "$plugin" = MergeArticulations ]; then
  bash tests/mergearticulations/check_package.sh "$PWD" build/win32 dist "$version"
else
  bash tests/mergearticulations/check_imports.sh "build/win32/plugins/${plugin,,}/$plugin.dll"
fi
echo "release: $zip"
echo "         $zip.sha256"
