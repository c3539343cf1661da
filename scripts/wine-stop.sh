#!/usr/bin/env bash
# Ends the wine session that scripts/wine-works.sh left running.
cd "$(dirname "$0")/.."
source scripts/wine-env.sh
wineserver -k >/dev/null 2>&1 || true
