# Environment for running 32-bit Windows programs under wine on this machine.
# Sourced by the scripts that run the Windows build.
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-notavo}
export WINEDLLOVERRIDES="mscoree,mshtml="   # no installer dialogs for .NET or HTML engines
# When 32-bit programs run through qemu's user-mode emulator, wine needs the
# emulator to leave the top of the 32-bit address space free for its own
# fixed mappings.
if [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
  export QEMU_RESERVED_VA=0xf7000000
fi
