#!/usr/bin/env bash
# Installs the built library into a temporary prefix and builds a consumer
# against it, with the CMake package or with pkg-config, then runs it.
# CXX, CXXFLAGS and LDFLAGS (a sanitizer build's, say) apply to the consumer too.
# Usage: check_package.sh BUILD_DIR SOURCE_DIR cmake|pkg-config [TOOLCHAIN_FILE EMULATOR]
set -euo pipefail
build=$1 source=$2 mode=$3 toolchain=${4:-} emulator=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
test -f "$prefix/include/qorva.h"

case $mode in
  cmake)
    args=(-S "$source/tests/package/consumer" -B "$work/consumer" -G Ninja "-DCMAKE_PREFIX_PATH=$prefix")
    [[ -n $toolchain ]] && args+=("-DCMAKE_TOOLCHAIN_FILE=$toolchain" "-DQORVA_EXTRA_FIND_ROOT=$prefix" "-DCMAKE_PREFIX_PATH=/")
    cmake "${args[@]}" >/dev/null
    cmake --build "$work/consumer" >/dev/null
    if [[ -n $toolchain ]]; then
      cp "$prefix/bin/qorva.dll" "$work/consumer/"
      (cd "$work/consumer" && $emulator ./consumer.exe)
    else
      "$work/consumer/consumer"
    fi
    ;;
  pkg-config)
    export PKG_CONFIG_PATH=$prefix/lib/pkgconfig:$prefix/lib64/pkgconfig:$prefix/lib/x86_64-linux-gnu/pkgconfig
    read -r -a flags <<<"$(pkg-config --cflags --libs qorva)"
    read -r -a extra <<<"${CXXFLAGS:-} ${LDFLAGS:-}"
    "${CXX:-c++}" -std=c++17 "${extra[@]}" "$source/tests/package/consumer/main.cpp" "${flags[@]}" -o "$work/consumer"
    LD_LIBRARY_PATH=$(pkg-config --variable=libdir qorva) "$work/consumer"
    ;;
esac
