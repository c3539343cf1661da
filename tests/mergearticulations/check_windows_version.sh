#!/usr/bin/env bash
# Fails unless the Windows binary's header names the oldest Windows that can
# load it: Windows 6.0 (Vista), the version the user guide promises, or the
# newer version that one of its imported functions needs. A header that says
# less lets an older Windows start loading the file and fail on a missing
# function; one that says more refuses systems the guide promises.
# Usage: check_windows_version.sh BINARY   (OBJDUMP: the mingw-w64 objdump to use)
set -euo pipefail
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
binary=$1
promised=6.0

# Functions of the system DLLs that came after Windows XP, with the version
# that brought them: those that the compiler's run time and common code reach.
newer_functions=(
  GetTickCount64:6.0 InitializeSRWLock:6.0 AcquireSRWLockExclusive:6.0 AcquireSRWLockShared:6.0
  ReleaseSRWLockExclusive:6.0 ReleaseSRWLockShared:6.0 InitializeConditionVariable:6.0
  SleepConditionVariableCS:6.0 SleepConditionVariableSRW:6.0 WakeConditionVariable:6.0
  WakeAllConditionVariable:6.0 InitOnceExecuteOnce:6.0 CreateEventExA:6.0 CreateEventExW:6.0
  GetCurrentProcessorNumber:6.0 FlsAlloc:6.0 GetSystemTimePreciseAsFileTime:6.2 WaitOnAddress:6.2
  WakeByAddressSingle:6.2 WakeByAddressAll:6.2 SetThreadDescription:10.0 GetThreadDescription:10.0
)

listing=$("$objdump" -p "$binary")
header_version() {  # field prefix: MajorOSystem or MajorSubsystem
  local major minor
  major=$(sed -n "s/^Major$1Version[[:space:]]*//p" <<< "$listing")
  minor=$(sed -n "s/^Minor$1Version[[:space:]]*//p" <<< "$listing")
  echo "$major.$minor"
}
# Imported names: the import tables' lines "hint name" under each DLL.
imports=$(sed -n '/^The Import Tables/,/^The Export Tables/p' <<< "$listing" |
          awk 'NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print $3 }')
[ -n "$imports" ] || { echo "FAILED: no imported functions found in $binary"; exit 1; }

needed=$promised because="the user guide's promise"
for entry in "${newer_functions[@]}"; do
  function=${entry%%:*} version=${entry#*:}
  if grep -qxF "$function" <<< "$imports" && [ "$(printf '%s\n' "$needed" "$version" | sort -V | tail -1)" = "$version" ]; then
    needed=$version because="its import $function"
  fi
done
status=0
for field in "OSystem:operating system" "Subsystem:subsystem"; do
  found=$(header_version "${field%%:*}")
  if [ "$found" != "$needed" ]; then
    echo "FAILED: $binary: the header's minimum ${field#*:} version is $found, not $needed ($because)"
    status=1
  fi
done
[ $status = 0 ] && echo "$binary: needs Windows $needed, as its header says"
exit $status
