#!/usr/bin/env bash
# Builds a C program that uses the qorva_c installed from BUILD_DIR, one of
# the ways the README describes, then runs it:
#   find_package  find_package(qorva COMPONENTS c) and qorva::qorva_c
#   pkg-config    the compiler given pkg-config's flags for qorva_c
# Environment: CC (the C compiler, for pkg-config), CFLAGS and LDFLAGS (a
# sanitizer build's, say), QORVA_LIBDIR (the install's library directory
# under the prefix, default lib), and for a cross build QORVA_TOOLCHAIN_FILE,
# QORVA_EMULATOR (the program then runs under the emulator, a command line
# of words) and QORVA_WINEPREFIX (where the build has a Wine prefix of its
# own: the one the consumer's build runs its programs in).
# Usage: check_c_package.sh WAY BUILD_DIR SOURCE_DIR
set -euo pipefail
way=$1 build=$2 source=$3
toolchain=${QORVA_TOOLCHAIN_FILE:-} emulator=${QORVA_EMULATOR:-} wineprefix=${QORVA_WINEPREFIX:-}
libdir=${QORVA_LIBDIR:-lib}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
consumer=$work/consumer

run_consumer() { # run_consumer EXECUTABLE_WITHOUT_SUFFIX
  # Under Wine, what it prints last shows that it ran to its end
  # (cmake/wine_run.sh): the host meta text.
  if [[ -n $toolchain ]]; then QORVA_LAST_LINE='HostMeta\{consumer::c,\}' $emulator "$1.exe"; else "$1"; fi
}

cmake --install "$build" --prefix "$prefix" >/dev/null
test -f "$prefix/include/qorva_c.h"

case $way in
  find_package)
    args=(-S "$source/tests/capi/consumer" -B "$consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release
          "-DCMAKE_PREFIX_PATH=$prefix")
    [[ -n $toolchain ]] && args+=("-DCMAKE_TOOLCHAIN_FILE=$toolchain")
    [[ -n $wineprefix ]] && args+=("-DQORVA_WINEPREFIX=$wineprefix")
    cmake "${args[@]}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
    cmake --build "$consumer" >/dev/null
    run_consumer "$consumer/c_consumer"
    ;;
  pkg-config)
    export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig
    # The Debian layout's .pc names its prefix, /usr: moved, it is told.
    moved=()
    [[ ${QORVA_DEBIAN_PACKAGES:-} == ON ]] && moved=("--define-variable=prefix=$prefix")
    read -r -a flags <<<"$(pkg-config "${moved[@]}" --cflags --libs qorva_c)"
    read -r -a extra <<<"${CFLAGS:-} ${LDFLAGS:-}"
    mkdir -p "$consumer"
    if [[ -n $toolchain ]]; then
      "$CC" -std=c99 "${extra[@]}" "$source/tests/capi/consumer/main.c" "${flags[@]}" -static \
        -o "$consumer/c_consumer.exe"
      cp "$prefix/bin/qorva_c.dll" "$prefix/bin/qorva.dll" "$consumer/"
    else
      "${CC:-cc}" -std=c99 "${extra[@]}" "$source/tests/capi/consumer/main.c" "${flags[@]}" \
        -o "$consumer/c_consumer"
      export LD_LIBRARY_PATH=$prefix/$libdir
    fi
    run_consumer "$consumer/c_consumer"
    ;;
  *)
    echo "check_c_package.sh: unknown way $way" >&2
    exit 2
    ;;
esac
