#!/usr/bin/env bash
# Builds the three configurations from this tree and runs every test:
#   dev      native 64-bit Linux, AddressSanitizer + UndefinedBehaviorSanitizer
#   linux32  32-bit Linux (-m32), where the host's byte layouts hold exactly
#   win32    32-bit Windows, cross-built with mingw-w64, tests run under wine
# Installs whatever the machine lacks first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-machine.sh
source scripts/wine-env.sh

jobs=$(nproc)
status=0
for preset in dev linux32 win32; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: test"
  selection=()
  if [ "$preset" = win32 ] && ! bash scripts/wine-works.sh; then
    # Without a working wine only the checks that read the Windows binaries
    # run; say so loudly rather than pass in silence.
    echo "*** win32: wine cannot run 32-bit Windows programs on this machine;"
    echo "*** running only the win32 checks that need no wine (label: nowine)."
    selection=(-L nowine)
  fi
  if ! ctest --preset "$preset" -j "$jobs" --timeout 1800 "${selection[@]}"; then
    status=1
  fi
  if [ "$preset" = win32 ]; then
    bash scripts/wine-stop.sh
  fi
done
exit $status
