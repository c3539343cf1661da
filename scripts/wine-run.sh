#!/usr/bin/env bash
# Runs one Windows program under wine for the tests, and fails it by name when
# it hangs.
#
# Usage: wine-run.sh NAME PROGRAM [ARGS...]
#
# The program's output passes through unchanged (standard output as it comes,
# standard error directly) and its exit code is the answer; a test program
# that ended without GoogleTest's closing line fails. A test program that
# has printed GoogleTest's closing line and has not ended WINE_EXIT_GRACE seconds later (default 120) is stopped, and so is
# any program still running after WINE_RUN_LIMIT seconds (default 1500): both
# print a line on standard error that names the program and what it was
# doing, and answer 124.
set -uo pipefail
name=$1
shift
source "$(dirname "$0")/wine-env.sh"
grace=${WINE_EXIT_GRACE:-120}
limit=${WINE_RUN_LIMIT:-1500}

output=$(mktemp)
trap 'rm -f "$output"' EXIT
started=$SECONDS
# setsid: the program and everything wine starts for it form one process
# group that can be stopped together.
setsid -w "$NOTAVO_WINE" "$@" </dev/null >"$output" &
runner=$!
shown=0
finished_at=
show_new_output() {
  local size
  size=$(wc -c <"$output")
  if [ "$size" -gt "$shown" ]; then
    tail -c +$((shown + 1)) "$output" | head -c $((size - shown))
    shown=$size
  fi
}
while kill -0 "$runner" 2>/dev/null; do
  sleep 1
  show_new_output
  if [ -z "$finished_at" ] && grep -qE '^\[  (PASSED|FAILED)  \]' "$output"; then
    finished_at=$SECONDS
  fi
  if [ -n "$finished_at" ] && [ $((SECONDS - finished_at)) -ge "$grace" ]; then
    echo "*** $name: printed its last case but had not ended $grace s later; stopped" >&2
    kill -KILL -- "-$runner" 2>/dev/null
    exit 124
  fi
  if [ $((SECONDS - started)) -ge "$limit" ]; then
    echo "*** $name: still running after $limit s, last output above; stopped" >&2
    kill -KILL -- "-$runner" 2>/dev/null
    exit 124
  fi
done
wait "$runner"
answer=$?
show_new_output
# A test program that started its cases and ended without GoogleTest's
# closing line crashed, whatever wine answered: under an emulator a crash of
# the 32-bit program was seen to answer 0.
if grep -q '^\[==========\] Running' "$output" && ! grep -qE '^\[  (PASSED|FAILED)  \]' "$output"; then
  echo "*** $name: ended (answer $answer) without GoogleTest's closing line; it crashed in the last case above" >&2
  [ "$answer" != 0 ] || answer=1
fi
exit $answer
