#!/bin/sh
# Runs a command of Wine's in the build's own Wine prefix: as the
# cross-compiling emulator (the toolchain file puts the prefix and wine before
# each of the build's Windows programs), and for the test run's Wine server
# (scripts/windows_tests.py). Builds side by side, and the user's ~/.wine,
# then never share a Wine server or race to create one prefix.
# Usage: wine_run.sh PREFIX COMMAND [ARGUMENTS...]
# Wine creates the prefix on first use; the exit status is the command's.
prefix=$1
shift
# A new prefix would offer to install Mono and Gecko, which nothing here uses;
# Wine's debug channels stay quiet unless the caller asks for them.
WINEPREFIX=$prefix
WINEDEBUG=${WINEDEBUG--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES-mscoree,mshtml=}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
exec "$@"
