# Cross build for Windows x86-64 with Debian's mingw-w64 (posix threads).
# Tests run under Wine through the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QORVA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QORVA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QORVA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QORVA_MINGW_PREFIX}-windres)

# Libraries, headers and packages come from the toolchain's own tree and from
# the prefixes in CMAKE_PREFIX_PATH (a Windows install of qorva, say), never
# from the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${QORVA_MINGW_PREFIX} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs run under Wine in a prefix of the build's own (wine_run.sh). A
# project that runs qorva's programs from a build of its own (the consumer
# tests) can point its QORVA_WINEPREFIX at the same prefix, and so share one
# Wine server. scripts/windows_tests.py reads both cache entries.
find_program(QORVA_WINE NAMES wine wine64)
if(QORVA_WINE)
  set(QORVA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The Wine prefix in which the build's programs run")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh ${QORVA_WINEPREFIX} ${QORVA_WINE})
endif()
