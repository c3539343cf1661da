#!/usr/bin/env bash
# Answers (exit status 0) whether this machine can run a 32-bit Windows
# program under wine: builds a tiny probe with mingw-w64 and runs it with a
# time limit. The first run also creates the wine prefix.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"; wineserver -k >/dev/null 2>&1' EXIT
printf '#include <stdio.h>\nint main(void){puts("wine-probe-ok");return 0;}\n' > "$probe_dir/probe.c"
i686-w64-mingw32-gcc "$probe_dir/probe.c" -o "$probe_dir/probe.exe" || exit 1
output=$(timeout "${WINE_PROBE_SECONDS:-240}" wine "$probe_dir/probe.exe" 2>/dev/null </dev/null | tr -d '\r')
[ "$output" = "wine-probe-ok" ]
