#!/usr/bin/env bash
# The Debian packages cpack made, installed on this machine with dpkg -i:
# the consumer project finds qorva in /usr with find_package, a plain build
# with pkg-config, and each prints its host meta text; a C consumer does the
# same through qorva_c. Every package is purged again at the end, also when a step fails or the test is stopped, so
# the machine is left as it was. Needs root; a machine that has either
# package installed already is left alone (skipped, status 77), except in CI
# (CI=true), where a skip is a failure.
# Usage: check_debs.sh PACKAGE_DIR SOURCE_DIR DEB_VERSION
set -euo pipefail
dir=$1 source=$2 version=$3
arch=$(dpkg --print-architecture)
packages=(libqorva1 libqorva-dev libqorva-c1 libqorva-c-dev)
debs=()
for package in "${packages[@]}"; do
  debs+=("$dir/${package}_${version}_$arch.deb")
  if [[ ! -f ${debs[-1]} ]]; then
    echo "no ${debs[-1]}: make it first (scripts/package.sh)" >&2
    exit 1
  fi
done
skip() {
  if [[ ${CI:-} == true ]]; then
    echo "$1: in CI this test must run" >&2
    exit 1
  fi
  echo "$1: skipped" >&2
  exit 77
}
if [[ $(id -u) -ne 0 ]]; then
  skip "dpkg -i needs root"
fi
for package in "${packages[@]}"; do
  if [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true) =~ ^(installed|unpacked|half-.*|config-files|triggers-.*)$ ]]; then
    skip "$package is on this machine already and is left alone"
  fi
done

work=$(mktemp -d)
cleanup() {
  local status=$?
  if ! dpkg --purge "${packages[@]}" >"$work/purge.log" 2>&1; then
    cat "$work/purge.log" >&2
    status=1
  fi
  for package in "${packages[@]}"; do
    if dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null | grep -qv '^not-installed$'; then
      echo "$package is still known to dpkg after the purge" >&2
      status=1
    fi
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

quiet() { # quiet COMMAND...: its output only when it fails
  "$@" >"$work/step.log" 2>&1 || { local status=$?; cat "$work/step.log" >&2; return "$status"; }
}
expect_output() { # expect_output PROGRAM [HOST_META_TEXT]
  local output want=${2:-"HostMeta{consumer::ok,}"}
  output=$("$1")
  if [[ $output != "$want" ]]; then
    echo "$1 printed: $output" >&2
    return 1
  fi
  echo "$1: $output"
}

# Each package holds its own files: a library in libqorva1 and libqorva-c1,
# what a build needs in libqorva-dev and libqorva-c-dev.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
lib=./usr/lib/$multiarch
upstream=${version%-*}
expect_files() { # expect_files DEB FILE...
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort >"$work/files"
  printf '%s\n' "${@:2}" | LC_ALL=C sort >"$work/expected"
  if ! diff "$work/expected" "$work/files" >"$work/diff"; then
    echo "$(basename "$1") holds other files than expected (< expected only, > package only):" >&2
    cat "$work/diff" >&2
    return 1
  fi
}
expect_files "${debs[0]}" "$lib/libqorva.so.1" "$lib/libqorva.so.$upstream" \
  ./usr/share/doc/libqorva1/changelog.Debian.gz ./usr/share/doc/libqorva1/copyright
expect_files "${debs[1]}" ./usr/include/qorva.h "$lib/libqorva.so" "$lib/pkgconfig/qorva.pc" \
  "$lib/cmake/qorva/qorvaConfig.cmake" "$lib/cmake/qorva/qorvaConfigVersion.cmake" \
  "$lib/cmake/qorva/qorvaTargets.cmake" "$lib/cmake/qorva/qorvaTargets-release.cmake" \
  ./usr/share/doc/libqorva-dev/changelog.Debian.gz ./usr/share/doc/libqorva-dev/copyright
expect_files "${debs[2]}" "$lib/libqorva_c.so.1" "$lib/libqorva_c.so.$upstream" \
  ./usr/share/doc/libqorva-c1/changelog.Debian.gz ./usr/share/doc/libqorva-c1/copyright
expect_files "${debs[3]}" ./usr/include/qorva_c.h "$lib/libqorva_c.so" "$lib/pkgconfig/qorva_c.pc" \
  "$lib/cmake/qorva/qorva_cTargets.cmake" "$lib/cmake/qorva/qorva_cTargets-release.cmake" \
  ./usr/share/doc/libqorva-c-dev/changelog.Debian.gz ./usr/share/doc/libqorva-c-dev/copyright

quiet dpkg -i "${debs[@]}"
test -f "/usr/lib/$multiarch/libqorva.so.1"

# find_package with nothing but the system's own search paths.
quiet cmake -S "$source/tests/package/consumer" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release
grep -qx "qorva_DIR:PATH=/usr/lib/$multiarch/cmake/qorva" "$work/cmake/CMakeCache.txt" ||
  { echo "find_package found qorva elsewhere:" >&2; grep '^qorva_DIR' "$work/cmake/CMakeCache.txt" >&2; exit 1; }
quiet cmake --build "$work/cmake"
expect_output "$work/cmake/consumer"

# pkg-config with its default search path, and no run-time path given.
read -r -a flags <<<"$(env -u PKG_CONFIG_PATH -u PKG_CONFIG_LIBDIR pkg-config --cflags --libs qorva)"
quiet c++ -std=c++17 "$source/tests/package/consumer/main.cpp" "${flags[@]}" -o "$work/pkg-config-consumer"
expect_output "$work/pkg-config-consumer"

# The C interface: find_package(qorva COMPONENTS c) and pkg-config qorva_c.
quiet cmake -S "$source/tests/capi/consumer" -B "$work/c-cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release
quiet cmake --build "$work/c-cmake"
expect_output "$work/c-cmake/c_consumer" "HostMeta{consumer::c,}"
read -r -a flags <<<"$(env -u PKG_CONFIG_PATH -u PKG_CONFIG_LIBDIR pkg-config --cflags --libs qorva_c)"
quiet cc -std=c99 "$source/tests/capi/consumer/main.c" "${flags[@]}" -o "$work/c-pkg-config-consumer"
expect_output "$work/c-pkg-config-consumer" "HostMeta{consumer::c,}"
