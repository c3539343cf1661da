#!/usr/bin/env bash
# Builds the optimised tools (release, no tests) and the three test
# configurations from this tree, and runs every test:
#   dev      native 64-bit Linux, AddressSanitizer + UndefinedBehaviorSanitizer
#   linux32  32-bit Linux (-m32), where the host's byte layouts hold exactly
#   win32    32-bit Windows, cross-built with mingw-w64, tests run under wine
# Installs whatever the machine lacks first, and ends with the time of each
# phase.
set -euo pipefail
cd "$(dirname "$0")/.."

phases=()
phase_started=$SECONDS
end_phase() {  # name
  phases+=("$(printf '%-22s %5d s' "$1" $((SECONDS - phase_started)))")
  phase_started=$SECONDS
}
counts=()
passed_total=0
failed_total=0
count_tests() {  # preset: what ctest ran, and the GoogleTest cases inside
  local log=build/$1/Testing/Temporary/LastTest.log summary passed failed cases
  summary=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "build/$1/ctest-summary.txt" 2>/dev/null | tail -1 || true)
  failed=$(echo "$summary" | awk '{print $1 + 0}')
  passed=$(echo "$summary" | awk '{print $NF - $1}')
  cases=$( (grep -Eo '^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran' "$log" 2>/dev/null || true) |
          awk '{sum += $2} END {print sum + 0}')
  counts+=("$(printf '%-8s %4d passed, %d failed (ctest); %d GoogleTest cases' "$1" "$passed" "$failed" "$cases")")
  passed_total=$((passed_total + passed))
  failed_total=$((failed_total + failed))
}
print_summary() {
  echo "=== time of each phase"
  printf '  %s\n' "${phases[@]}"
  printf '  %-22s %5d s\n' total "$SECONDS"
  echo "=== tests of each build"
  printf '  %s\n' "${counts[@]}"
  echo "all builds: $passed_total passed, $failed_total failed"
}
trap print_summary EXIT

bash scripts/setup-machine.sh
source scripts/wine-env.sh
end_phase setup

# The first wine program of a session sets wine up (and on a new machine
# creates its prefix), which takes minutes where 32-bit programs are
# emulated: start it now, beside the builds.
wine_answer=$(mktemp)
(bash scripts/wine-works.sh > "$wine_answer.log" 2>&1; echo $? > "$wine_answer") &

jobs=$(nproc)
status=0
# The API reference of pdk/ and framework/: a public class or function
# without documentation fails the run (seconds).
echo "=== API reference"
bash scripts/api-docs.sh build/api-docs || status=1
end_phase "api reference"
build_preset() {  # preset
  echo "=== $1: configure and build"
  bash scripts/configure.sh "$1"
  cmake --build --preset "$1" -j "$jobs"
  end_phase "$1 build"
}

# The optimised build that users run (the run scripts' tools): built, so that
# what only an optimised compile warns about is found; its logic is tested by
# the other builds. It builds while wine starts.
build_preset release
# The Windows tests run beside the native builds and tests: wine runs one
# program at a time and keeps about one core busy, so the native work takes
# the other. They start once the wine probe has answered, quietly, and their
# output is shown at the end.
build_preset win32
rm -f build/win32/ctest-status
(
  started=$SECONDS
  until [ -s "$wine_answer" ]; do sleep 2; done
  selection=()
  if [ "$(cat "$wine_answer")" != 0 ]; then
    selection=(-L nowine)
  fi
  waited=$((SECONDS - started))
  answer=0
  ctest --preset win32 -j "$jobs" --timeout 1800 "${selection[@]}" > build/win32/ctest-summary.txt 2>&1 || answer=$?
  echo "$answer $waited $((SECONDS - started))" > build/win32/ctest-status
) &
win32_tests=$!

for preset in dev linux32; do
  build_preset "$preset"
  echo "=== $preset: test"
  if ! ctest --preset "$preset" -j "$jobs" --timeout 1800 | tee "build/$preset/ctest-summary.txt"; then
    status=1
  fi
  end_phase "$preset tests"
  count_tests "$preset"
done

echo "=== win32: test (ran beside the native builds and tests)"
wait "$win32_tests" || true
end_phase "win32 tests (waited)"
cat "$wine_answer.log"
if [ "$(cat "$wine_answer")" != 0 ]; then
  # Without a working wine only the checks that read the Windows binaries
  # run. That is a failure: a run that tested none of the Windows build must
  # not pass, unless whoever runs it said on purpose that this machine has no
  # wine (NOTAVO_NO_WINE=1; CI never sets it).
  echo "*** win32: wine cannot run 32-bit Windows programs on this machine"
  echo "*** (the probe's answer is above); ran only the win32 checks that need no wine (label: nowine)."
  if [ "${NOTAVO_NO_WINE:-}" = 1 ]; then
    echo "*** NOTAVO_NO_WINE=1: the Windows tests that need wine were skipped on purpose."
  else
    echo "*** FAILED: the Windows tests did not run. Mend wine (scripts/wine-works.sh), or set"
    echo "*** NOTAVO_NO_WINE=1 to say on purpose that this machine runs them elsewhere."
    status=1
  fi
fi
cat build/win32/ctest-summary.txt
if [ -s build/win32/ctest-status ]; then
  read -r win32_status win32_waited win32_took < build/win32/ctest-status
  phases+=("$(printf '%-22s %5d s, of which %d s waiting for wine' "win32 tests (beside)" "$win32_took" "$win32_waited")")
  [ "$win32_status" = 0 ] || status=1
else
  echo "*** win32: the tests ended without an answer"
  status=1
fi
count_tests win32
bash scripts/wine-stop.sh
rm -f "$wine_answer" "$wine_answer.log"
exit $status
