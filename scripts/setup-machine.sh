#!/usr/bin/env bash
# Installs what a fresh machine lacks for the three builds, and lets this
# machine run 32-bit programs. Safe to run again: it only does what is missing.
set -euo pipefail

# libpugixml-dev and libzip-dev: the MusicXML import (native 64-bit build only).
# zip and cmark-gfm: the release zip and the HTML user guide in it.
# jq: checks of notavo-sim's JSON report. doxygen: the API reference (scripts/api-docs.sh).
# chromium: the test that looks at notavo-sim's --html page in a headless browser.
# lld: the native builds' linker (faster links; see the top CMakeLists.txt).
packages=(cmake ninja-build g++ googletest g++-multilib g++-mingw-w64-i686 wine wine32:i386 wine64 qemu-user nlohmann-json3-dev
          binutils-mingw-w64-i686 lld libpugixml-dev libzip-dev time zip cmark-gfm jq doxygen chromium)
# Node and npm: notavo-sim --html engraves with Verovio under Node. A Node
# installed otherwise (with its own npm) is used as it is.
command -v node > /dev/null || packages+=(nodejs)
command -v npm > /dev/null || packages+=(npm)
# --fuzz: also clang and its libFuzzer run time, for scripts/fuzz-score-file.sh
# only (the builds and their tests do not need them).
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev)
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Some kernels run without 32-bit support ("Exec format error"). Then 32-bit
# programs (the -m32 tests, wine's own loader) run through qemu's user-mode
# emulator, registered for 32-bit x86 executables.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf 'int main(void){return 0;}\n' > "$probe_dir/probe.c"
gcc -m32 "$probe_dir/probe.c" -o "$probe_dir/probe"
if ! "$probe_dir/probe" 2>/dev/null; then
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
  if [ ! -e "$binfmt/qemu-i386" ]; then
    echo "setup: this kernel runs no 32-bit programs; registering the i386 user-mode emulator"
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
      > "$binfmt/register"
  fi
  "$probe_dir/probe"
fi
# Verovio for notavo-sim --html, at the version of tools/engrave's lock file;
# installed again only when the lock file is newer than what npm put there.
engrave=$(cd "$(dirname "$0")/../tools/engrave" && pwd)
if [ ! -f "$engrave/node_modules/.package-lock.json" ] ||
   [ "$engrave/package-lock.json" -nt "$engrave/node_modules/.package-lock.json" ]; then
  echo "setup: installing Verovio for notavo-sim --html"
  (cd "$engrave" && npm ci --no-audit --no-fund --loglevel=error)
fi
echo "setup: machine ready"
