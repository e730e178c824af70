#!/usr/bin/env bash
# The Debian packages cpack made, as Debian asks them to be and installed on
# this machine with dpkg -i:
#   - each package holds its own files; the -dbgsym packages hold the
#     libraries' debug info where the debugger finds it by build id;
#   - Multi-Arch: same, Installed-Size as dpkg-gencontrol counts it, and
#     Depends naming every package dpkg-shlibdeps finds the installed
#     libraries need (libqorva1 included);
#   - installed, the loader knows both libraries (the ldconfig trigger);
#     pkg-config gives no -I and no -L for /usr, only -lqorva and -lqorva_c;
#   - the consumer project finds qorva in /usr with find_package, a plain
#     build with pkg-config, and each prints its host meta text; a C
#     consumer does the same through qorva_c.
# Every package is purged again at the end, also when a step fails or the
# test is stopped, so the machine is left as it was. Needs root; a machine
# that has any of the packages installed already is left alone (skipped,
# status 77), except in CI (CI=true), where a skip is a failure.
# Usage: check_debs.sh PACKAGE_DIR SOURCE_DIR DEB_VERSION
set -euo pipefail
dir=$1 source=$2 version=$3
arch=$(dpkg --print-architecture)
packages=(libqorva1 libqorva-dev libqorva-c1 libqorva-c-dev libqorva1-dbgsym libqorva-c1-dbgsym)
debs=()
for package in "${packages[@]}"; do
  case $package in
    *-dbgsym) debs+=("$dir/${package}_${version}_$arch.ddeb") ;;
    *) debs+=("$dir/${package}_${version}_$arch.deb") ;;
  esac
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

# The debug info of each library, by the build id the library carries.
build_id() { # build_id DEB LIBRARY_IN_IT
  dpkg-deb --fsys-tarfile "$1" | tar -xO "$2" >"$work/library"
  readelf -n "$work/library" | sed -n 's/^ *Build ID: //p'
}
id=$(build_id "${debs[0]}" "$lib/libqorva.so.$upstream")
c_id=$(build_id "${debs[2]}" "$lib/libqorva_c.so.$upstream")
expect_files "${debs[4]}" "./usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ./usr/share/doc/libqorva1-dbgsym
expect_files "${debs[5]}" "./usr/lib/debug/.build-id/${c_id:0:2}/${c_id:2}.debug" ./usr/share/doc/libqorva-c1-dbgsym

# Every package may be installed for several architectures at once, and
# says how much it takes: each regular file's size in KiB rounded up, and 1
# for every other entry (directories, links), the package's root included.
for deb in "${debs[@]}"; do
  multi=$(dpkg-deb -f "$deb" Multi-Arch)
  if [[ $multi != same ]]; then
    echo "$(basename "$deb"): Multi-Arch is '$multi', not 'same'" >&2
    exit 1
  fi
  declared=$(dpkg-deb -f "$deb" Installed-Size)
  counted=$(dpkg-deb -c "$deb" | awk '{ if ($1 ~ /^-/) size += int(($3 + 1023) / 1024); else size += 1 } END { print size }')
  if [[ $declared != "$counted" ]]; then
    echo "$(basename "$deb"): Installed-Size $declared, but its files take $counted KiB" >&2
    exit 1
  fi
done

# The loader's cache holds each library once dpkg has run its triggers:
# libqorva1 is installed on its own first, so that its own trigger shows.
expect_cached() { # expect_cached SONAME
  if ! /sbin/ldconfig -p | grep -q "^[[:space:]]*$1 "; then
    echo "the loader's cache does not hold $1 after the install" >&2
    return 1
  fi
}
quiet dpkg -i "${debs[0]}"
expect_cached libqorva.so.1
quiet dpkg -i "${debs[@]:1}"
expect_cached libqorva_c.so.1

# The debugger's way to the debug info: the installed library's build id.
for library in libqorva.so.1 libqorva_c.so.1; do
  id=$(readelf -n "/usr/lib/$multiarch/$library" | sed -n 's/^ *Build ID: //p')
  debug=/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  if ! readelf -S "$debug" 2>/dev/null | grep -q ' \.debug_info '; then
    echo "$library: no debug info in $debug" >&2
    exit 1
  fi
done

# Depends names each package that dpkg-shlibdeps, run on the installed
# libraries (libqorva.so.1 now owned by libqorva1), finds they need.
mkdir -p "$work/shlibdeps/debian"
touch "$work/shlibdeps/debian/control"
for pair in libqorva1:libqorva.so.1 libqorva-c1:libqorva_c.so.1; do
  package=${pair%%:*} library=/usr/lib/$multiarch/${pair#*:}
  needed=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "$library" 2>"$work/shlibdeps.log") ||
    { cat "$work/shlibdeps.log" >&2; exit 1; }
  needed=${needed#shlibs:Depends=}
  depends=$(dpkg-query -W -f='${Depends}' "$package")
  names() { sed 's/[,|]/\n/g' | sed 's/^ *//; s/[ (].*//' | grep . | LC_ALL=C sort -u; }
  missing=$(LC_ALL=C comm -23 <(names <<<"$needed") <(names <<<"$depends"))
  if [[ -n $missing ]]; then
    echo "$package: Depends '$depends' leaves out ${missing//$'\n'/ } (dpkg-shlibdeps: $needed)" >&2
    exit 1
  fi
  echo "$package: Depends: $depends"
done

# pkg-config leaves out the compiler's own directories: nothing for the
# header, the library by name alone.
for pair in qorva:-lqorva qorva_c:-lqorva_c; do
  module=${pair%%:*}
  cflags=$(env -u PKG_CONFIG_PATH -u PKG_CONFIG_LIBDIR pkg-config --cflags "$module")
  libs=$(env -u PKG_CONFIG_PATH -u PKG_CONFIG_LIBDIR pkg-config --libs "$module")
  read -r cflags <<<"$cflags" || true
  read -r libs <<<"$libs" || true
  if [[ -n $cflags || $libs != "${pair#*:}" ]]; then
    echo "pkg-config $module: --cflags '$cflags' (expected nothing), --libs '$libs' (expected ${pair#*:})" >&2
    exit 1
  fi
done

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
