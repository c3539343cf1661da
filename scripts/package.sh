#!/usr/bin/env bash
# Makes the release of a plug-in: builds it in the win32 preset (a Release
# build), packs it with its own user guide, changelog, licence and notices
# into dist/PLUGIN-<version>-win32.zip with a SHA-256 sum and the DLL's debug
# information beside it, and checks the zip (files, guide, changelog, version
# resource, imports, Windows version) before saying so. Built twice from one
# commit, the zip is the same byte for byte. Refuses a plug-in whose
# changelog's top entry is not a dated entry of the version being built
# ("## [1.0.0] - unreleased" is a changelog still being written). Installs
# whatever the machine lacks first. Publishes nothing.
# Usage: package.sh [PLUGIN]   MergeArticulations by default; any plug-in of
# the tree (for example SplitArticulations), which needs user-guide.md and
# CHANGELOG.md in its folder (scripts/plugin-files.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/plugin-files.sh
plugin=${1:-MergeArticulations}
[ -n "$(plugin_source_folder "$plugin")" ] || { echo "package: no plug-in $plugin in the tree" >&2; exit 2; }
version=$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt | head -1)
changelog=$(plugin_changelog "$plugin")
if ! changelog_released "$changelog" "$version"; then
  echo "package: the top entry of ${changelog#"$root"/} is \"$(changelog_top_entry "$changelog")\";" \
       "a release of $version needs \"## [$version] - YYYY-MM-DD\" with the release date" >&2
  exit 1
fi
echo "package: checking the machine's packages"
bash scripts/setup-machine.sh >/dev/null
echo "package: building $plugin for 32-bit Windows in build/win32 (the first build takes a few minutes)"
bash scripts/configure.sh win32
cmake --build --preset win32 -j "$(nproc)" --target "$plugin" >/dev/null
echo "package: packing and checking the zip"
zip=$(bash scripts/make-package.sh build/win32 dist "$plugin")
built_version=$(sed -n 's/^#define KQ_VERSION_STRING "\(.*\)"$/\1/p' build/win32/generated/product_version.h)
OBJDUMP=i686-w64-mingw32-objdump OBJCOPY=i686-w64-mingw32-objcopy WINDRES=i686-w64-mingw32-windres \
  bash tests/mergearticulations/check_package.sh --release "$PWD" build/win32 dist "$built_version" "$plugin"
echo "release: $zip"
echo "         $zip.sha256"
echo "         ${zip%.zip}.dll.debug (debug information, for crash reports; not for users)"
