#!/usr/bin/env bash
# Usage: run_unprivileged.sh PROGRAM [ARGS...]
# Runs PROGRAM as the unprivileged user nobody and answers its exit code.
#
# Root reads a file of mode 000 anyway, so a test of "cannot open the file"
# run as root needs another user. That user must reach the program, the
# libraries it takes from the build tree and the files it is given, and a
# clone inside a folder closed to others (mode 0700, as a fresh mktemp -d or
# many containers' home folders are) denies all of them. So every argument
# that names an existing file is copied, modes kept (a locked file stays
# locked), into a fresh folder that the user may enter, with the build-tree
# libraries of each copied program beside them, and the program runs there.
#
# Answers 77, with the reason on standard error, when the user cannot run the
# program even so (no setpriv, or no folder it may enter).
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: run_unprivileged.sh PROGRAM [ARGS...]" >&2; exit 2; }
if [ "$(id -u)" != 0 ]; then
  exec "$@"
fi
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
command -v setpriv > /dev/null ||
  { echo "run_unprivileged.sh: no setpriv here, so root cannot run a program as another user" >&2; exit 77; }

room=$(mktemp -d "${TMPDIR:-/tmp}/notavo-unprivileged.XXXXXX") ||
  { echo "run_unprivileged.sh: cannot make a folder in ${TMPDIR:-/tmp}" >&2; exit 77; }
trap 'rm -rf "$room"' EXIT
chmod 755 "$room"
mkdir "$room/lib"
chmod 755 "$room/lib"

# A file the user may already read stays where it is only if its folder is
# open too; copying every named file is simpler and costs little here.
copied=()
arguments=()
declare -A origin_of  # a copy's original folder, for $ORIGIN in a run path
index=0
for argument in "$@"; do
  if [ -f "$argument" ]; then
    index=$((index + 1))
    mkdir -m 755 "$room/$index"
    cp -p "$argument" "$room/$index/"
    copy="$room/$index/$(basename "$argument")"
    origin_of[$copy]=$(dirname "$(readlink -f "$argument")")
    arguments+=("$copy")
    copied+=("$copy")
  else
    arguments+=("$argument")
  fi
done

# The libraries that a copied program or plug-in loads from the build tree:
# its needed libraries found in its run path, read from the file itself
# (ldd would run a 32-bit program through an emulator, and list the
# emulator's libraries instead), and theirs in turn.
queue=("${copied[@]}")
index=0
while [ "$index" -lt "${#queue[@]}" ]; do
  file=${queue[$index]}
  index=$((index + 1))
  dynamic=$(readelf -d "$file" 2> /dev/null) || continue
  runpath=$(sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]/\1/p' <<< "$dynamic" | tr ':' '\n')
  for library in $(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<< "$dynamic"); do
    [ -e "$room/lib/$library" ] && continue
    while read -r folder; do
      folder=${folder//\$ORIGIN/${origin_of[$file]}}
      [ -n "$folder" ] && [ -f "$folder/$library" ] || continue
      if ! "${as_nobody[@]}" test -r "$folder/$library" 2> /dev/null; then
        cp "$folder/$library" "$room/lib/"
        queue+=("$room/lib/$library")
        origin_of[$room/lib/$library]=$folder
      fi
      break
    done <<< "$runpath"
  done
done
chmod -R a+rX "$room/lib"

if ! "${as_nobody[@]}" test -x "$room" 2> /dev/null; then
  echo "run_unprivileged.sh: the user nobody cannot enter $room" >&2
  exit 77
fi
"${as_nobody[@]}" env LD_LIBRARY_PATH="$room/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "${arguments[@]}"
