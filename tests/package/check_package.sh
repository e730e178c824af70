#!/usr/bin/env bash
# Builds a project that uses qorva one of the ways the README describes, then
# runs it:
#   find_package      the CMake package installed from BUILD_DIR
#   pkg-config        the pkg-config file installed from BUILD_DIR
#   add_subdirectory  qorva's sources as a subproject, with everything on
#                     (QORVA_MASTER_PROJECT=ON): one test and the install work
#   FetchContent      qorva's sources fetched from a local path, defaults:
#                     only the library is built, nothing is installed
# Environment: CXX (the compiler, for pkg-config), CXXFLAGS and LDFLAGS (a
# sanitizer build's, say), and for a cross build QORVA_TOOLCHAIN_FILE and
# QORVA_EMULATOR (the consumer then runs under the emulator).
# Usage: check_package.sh WAY BUILD_DIR SOURCE_DIR
set -euo pipefail
way=$1 build=$2 source=$3
toolchain=${QORVA_TOOLCHAIN_FILE:-} emulator=${QORVA_EMULATOR:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
consumer=$work/consumer

configure() { # configure SOURCE BUILD [cmake arguments...]
  local args=(-S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release)
  [[ -n $toolchain ]] && args+=("-DCMAKE_TOOLCHAIN_FILE=$toolchain")
  cmake "${args[@]}" "${@:3}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; return 1; }
}
run_consumer() { # run_consumer EXECUTABLE_WITHOUT_SUFFIX
  if [[ -n $toolchain ]]; then $emulator "$1.exe"; else "$1"; fi
}

case $way in
  find_package | pkg-config)
    cmake --install "$build" --prefix "$prefix" >/dev/null
    test -f "$prefix/include/qorva.h"
    ;;
esac

case $way in
  find_package)
    # Only the variables the README documents: the toolchain file for a
    # Windows build and CMAKE_PREFIX_PATH.
    configure "$source/tests/package/consumer" "$consumer" "-DCMAKE_PREFIX_PATH=$prefix"
    cmake --build "$consumer" >/dev/null
    run_consumer "$consumer/consumer"
    ;;
  pkg-config)
    export PKG_CONFIG_PATH=$prefix/lib/pkgconfig PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
    read -r -a flags <<<"$(pkg-config --cflags --libs qorva)"
    read -r -a extra <<<"${CXXFLAGS:-} ${LDFLAGS:-}"
    mkdir -p "$consumer"
    if [[ -n $toolchain ]]; then
      "$CXX" -std=c++17 "${extra[@]}" "$source/tests/package/consumer/main.cpp" "${flags[@]}" -static \
        -o "$consumer/consumer.exe"
      cp "$prefix/bin/qorva.dll" "$consumer/"
    else
      "${CXX:-c++}" -std=c++17 "${extra[@]}" "$source/tests/package/consumer/main.cpp" "${flags[@]}" \
        -o "$consumer/consumer"
      export LD_LIBRARY_PATH=$prefix/lib
    fi
    run_consumer "$consumer/consumer"
    ;;
  add_subdirectory)
    configure "$source/tests/package/subproject" "$consumer" "-DQORVA_SOURCE_DIR=$source" -DQORVA_MASTER_PROJECT=ON
    cmake --build "$consumer" --target consumer qorva_lookup_tests qorva_example_host qorva_c >/dev/null
    run_consumer "$consumer/consumer"
    ctest --test-dir "$consumer/qorva" -R '^(qorva_lookup_tests|qorva_example_host)$' --output-on-failure >/dev/null
    cmake --install "$consumer" --prefix "$prefix" >/dev/null
    test -f "$prefix/include/qorva.h"
    test -f "$prefix/lib/cmake/qorva/qorvaConfig.cmake"
    test -f "$prefix/include/qorva_c.h"
    ;;
  FetchContent)
    configure "$source/tests/package/subproject" "$consumer" "-DQORVA_SOURCE_DIR=$source" -DQORVA_FETCH=ON
    extra=$(ninja -C "$consumer" -t targets all | grep -oE '^qorva_[a-z0-9_]+' | grep -vx qorva || true)
    if [[ -n $extra ]]; then
      echo "the subproject defines targets that were not asked for:" $extra >&2
      exit 1
    fi
    cmake --build "$consumer" >/dev/null
    run_consumer "$consumer/consumer"
    cmake --install "$consumer" --prefix "$prefix" >/dev/null
    if [[ -e $prefix ]]; then
      echo "installing the parent project installed qorva too:" >&2
      find "$prefix" >&2
      exit 1
    fi
    ;;
  *)
    echo "check_package.sh: unknown way $way" >&2
    exit 2
    ;;
esac
