#!/usr/bin/env bash
# Makes the release: builds the plug-in in the win32 preset (a Release build),
# packs it with its user guide, changelog, licence and notices into
# dist/MergeArticulations-<version>-win32.zip with a SHA-256 sum and the DLL's
# debug information beside it, and checks the zip (files, version resource,
# imports, Windows version) before saying so. Built twice from one commit, the
# zip is the same byte for byte. Installs whatever the machine lacks first.
# Publishes nothing.
# Usage: package.sh [PLUGIN]   another plug-in of the tree (for example
# SplitArticulations), packed the same way into dist/PLUGIN-<version>-win32.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
plugin=${1:-MergeArticulations}
echo "package: checking the machine's packages"
bash scripts/setup-machine.sh >/dev/null
echo "package: building $plugin for 32-bit Windows in build/win32 (the first build takes a few minutes)"
bash scripts/configure.sh win32
cmake --build --preset win32 -j "$(nproc)" --target "$plugin" >/dev/null
echo "package: packing and checking the zip"
zip=$(bash scripts/make-package.sh build/win32 dist "$plugin")
version=$(sed -n 's/^#define KQ_VERSION_STRING "\(.*\)"$/\1/p' build/win32/generated/product_version.h)
if [ "$plugin" = MergeArticulations ]; then
  bash tests/mergearticulations/check_package.sh "$PWD" build/win32 dist "$version"
else
  dll=$(find build/win32/plugins -name "$plugin.dll" | head -1)
  bash tests/mergearticulations/check_imports.sh "$dll"
  bash tests/mergearticulations/check_windows_version.sh "$dll"
fi
echo "release: $zip"
echo "         $zip.sha256"
echo "         ${zip%.zip}.dll.debug (debug information, for crash reports; not for users)"
