#!/usr/bin/env bash
# Fails unless the plug-in binary exports exactly the six entry points.
# Usage: check_exports.sh nm|i686-w64-mingw32-objdump BINARY
set -euo pipefail
lister=$1
binary=$2
expected=$(printf '%s\n' NotavoExtensionEnumerate NotavoExtensionGetMenuStatus NotavoExtensionInit \
  NotavoExtensionInvoke NotavoExtensionTerminate NotavoExtensionVersion)
case "$lister" in
  *objdump)
    actual=$("$lister" -p "$binary" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort) ;;
  *)
    actual=$("$lister" -D --defined-only "$binary" | awk '{print $NF}' | sort) ;;
esac
if [ "$actual" != "$expected" ]; then
  echo "export table of $binary differs from the six entry points:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "exports of $binary: the six entry points, nothing else"
