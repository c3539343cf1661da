#!/usr/bin/env bash
# Answers (exit status 0) whether this machine can run a 32-bit Windows
# program under wine: builds a tiny probe with mingw-w64 and runs it with a
# time limit.
#
# The first program of a wine session also starts wine's own system
# processes, and on a new machine it creates the wine prefix; when 32-bit
# programs run through qemu's user-mode emulator that takes many minutes
# (a later program starts in under a minute). The wine server is therefore
# started persistent: the system processes stay up after the probe, for the
# programs that follow, until scripts/wine-stop.sh ends the session.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf '#include <stdio.h>\nint main(void){puts("wine-probe-ok");return 0;}\n' > "$probe_dir/probe.c"
command -v "$NOTAVO_WINE" >/dev/null || exit 1
i686-w64-mingw32-gcc "$probe_dir/probe.c" -o "$probe_dir/probe.exe" || exit 1
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1 || true
# The first programs of a new session can end without running the probe
# while wine is still setting itself up: try again until the time is up.
budget=${WINE_PROBE_SECONDS:-1800}
started=$SECONDS
attempt=0
while [ $((SECONDS - started)) -lt "$budget" ] && [ "$attempt" -lt 10 ]; do
  attempt=$((attempt + 1))
  output=$(timeout $((budget - (SECONDS - started))) "$NOTAVO_WINE" "$probe_dir/probe.exe" 2>/dev/null </dev/null | tr -d '\r')
  if [ "$output" = "wine-probe-ok" ]; then
    echo "wine probe: ran on attempt $attempt after $((SECONDS - started)) s"
    exit 0
  fi
  sleep 5
done
echo "wine probe: no run within $budget s ($attempt attempts)"
exit 1
