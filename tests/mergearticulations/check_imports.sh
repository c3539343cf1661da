#!/usr/bin/env bash
# Fails unless the Windows binary imports only DLLs that every Windows system
# has: a plug-in that needs a run-time DLL beside it (the C++ or gcc run time,
# the threads library) does not load on a plain machine.
# Usage: check_imports.sh BINARY   (OBJDUMP: the mingw-w64 objdump to use)
set -euo pipefail
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
binary=$1
system_dlls=(kernel32.dll user32.dll gdi32.dll advapi32.dll msvcrt.dll shell32.dll ole32.dll oleaut32.dll
             comctl32.dll comdlg32.dll version.dll ws2_32.dll ntdll.dll)

imports=$("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p')
if [ -z "$imports" ]; then
  # Every Windows binary imports at least KERNEL32.dll: an empty list means
  # the listing was not read, not that the binary is clean.
  echo "FAILED: no import table found in $binary"
  exit 1
fi
status=0
while read -r dll; do
  lower=$(tr '[:upper:]' '[:lower:]' <<< "$dll")
  allowed=no
  for system_dll in "${system_dlls[@]}"; do
    [ "$lower" = "$system_dll" ] && allowed=yes
  done
  if [ $allowed = no ]; then
    echo "FAILED: $binary imports $dll, not a system DLL"
    status=1
  fi
done <<< "$imports"
[ $status = 0 ] && echo "imports of $binary, system DLLs only:" $imports
exit $status
