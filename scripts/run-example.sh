#!/usr/bin/env bash
# Builds the plug-in and the substitute host, then runs the plug-in in the
# substitute host: the handshake and the menu item the host would list.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-machine.sh >/dev/null
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target handshake_demo MergeArticulations >/dev/null
./build/dev/tools/handshake_demo ./build/dev/mergearticulations/MergeArticulations.so
