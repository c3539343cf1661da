# Environment for running 32-bit Windows programs under wine on this machine.
# Sourced by the scripts that run the Windows build.
#
# With the 64-bit wine beside the 32-bit one, the prefix is a 64-bit one:
# wine's own system processes (and the wine server) are then 64-bit programs,
# which matters where 32-bit programs run through an emulator; our 32-bit
# programs still run in it. NOTAVO_WINE is the loader to start them with.
export WINEDEBUG=-all
if [ -x /usr/lib/wine/wine64 ]; then
  export NOTAVO_WINE=/usr/lib/wine/wine64
  export WINEARCH=win64
  export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-notavo64}
else
  export NOTAVO_WINE=wine
  export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-notavo}
fi
export WINEDLLOVERRIDES="mscoree,mshtml="   # no installer dialogs for .NET or HTML engines
# When 32-bit programs run through qemu's user-mode emulator, wine needs the
# emulator to leave the top of the 32-bit address space free for its own
# fixed mappings.
if [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
  export QEMU_RESERVED_VA=0xf7000000
fi
