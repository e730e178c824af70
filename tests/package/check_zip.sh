#!/usr/bin/env bash
# The Windows zip cpack made, unpacked: its files, the export list of its DLL,
# what its README.txt names, the consumer project built against it with the
# mingw-w64 toolchain (find_package, and the README's plain g++ and gcc
# lines), and an MSVC-built C host linked with its lib/qorva_c.lib, each run
# under the emulator.
# Environment: QORVA_TOOLCHAIN_FILE, QORVA_EMULATOR (Wine, a command line of
# words), CXX and CC (the cross compilers), PYTHON (for the export check),
# and for the MSVC host CLANG_CL, LLD_LINK and DLLTOOL (without them it is
# left out, saying so).
# Usage: check_zip.sh ZIP SOURCE_DIR VERSION
set -euo pipefail
zip=$1 source=$2 version=$3
if [[ ! -f $zip ]]; then
  echo "no $zip: make it first (scripts/package.sh)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/qorva-$version-win64

unzip -q "$zip" -d "$work"
expected=(bin/qorva.dll lib/libqorva.dll.a include/qorva.h lib/cmake/qorva/qorvaConfig.cmake
  lib/cmake/qorva/qorvaConfigVersion.cmake lib/cmake/qorva/qorvaTargets.cmake lib/pkgconfig/qorva.pc LICENSE
  README.txt bin/qorva_c.dll bin/qorva_c.def lib/libqorva_c.dll.a lib/qorva_c.lib include/qorva_c.h
  lib/cmake/qorva/qorva_cTargets.cmake lib/pkgconfig/qorva_c.pc)
for file in "${expected[@]}"; do
  if [[ ! -f $root/$file ]]; then
    echo "the zip has no qorva-$version-win64/$file; it holds:" >&2
    (cd "$work" && find . -type f | sort) >&2
    exit 1
  fi
done
"${PYTHON:-python3}" "$source/tests/store/check_exports.py" pe "$root/bin/qorva.dll" "$source/tests/store/exports.txt" \
  x86_64-w64-mingw32-

# README.txt tells of both libraries and of each file a C host uses.
for name in qorva.dll qorva_c.dll qorva_c.h qorva_c.def lib/qorva_c.lib lib/libqorva_c.dll.a MSVC clang-cl; do
  if ! grep -qF -- "$name" "$root/README.txt"; then
    echo "README.txt does not mention $name" >&2
    exit 1
  fi
done

run() { # run EXE [WANT]: under the emulator; it must print WANT (the C++ consumer's text)
  local output want=${2:-"HostMeta{consumer::ok,}"}
  output=$(cd "$(dirname "$1")" && QORVA_OUTPUT_CHECKED=1 $QORVA_EMULATOR "./$(basename "$1")")
  output=${output%$'\r'}
  if [[ $output != "$want" ]]; then
    echo "$1 printed: $output" >&2
    return 1
  fi
  echo "$1: $output"
}

cmake -S "$source/tests/package/consumer" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_TOOLCHAIN_FILE=$QORVA_TOOLCHAIN_FILE" "-DCMAKE_PREFIX_PATH=$root" >"$work/log" 2>&1 ||
  { cat "$work/log"; exit 1; }
cmake --build "$work/cmake" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
run "$work/cmake/consumer.exe"

# The line README.txt gives, with the tree where it was unpacked.
mkdir "$work/plain"
"$CXX" -std=c++17 "$source/tests/package/consumer/main.cpp" "-I$root/include" "$root/lib/libqorva.dll.a" -static \
  -o "$work/plain/app.exe"
cp "$root/bin/qorva.dll" "$work/plain/"
run "$work/plain/app.exe"

# README.txt's gcc line for a C host, which runs with both DLLs beside it.
mkdir "$work/plain-c"
"$CC" -std=c99 "$source/tests/capi/consumer/main.c" "-I$root/include" "$root/lib/libqorva_c.dll.a" -static \
  -o "$work/plain-c/app.exe"
cp "$root/bin/qorva_c.dll" "$root/bin/qorva.dll" "$work/plain-c/"
run "$work/plain-c/app.exe" "HostMeta{consumer::c,}"

# The MSVC host, linked with the zip's own lib/qorva_c.lib.
if [[ -n ${CLANG_CL:-} && -n ${LLD_LINK:-} && -n ${DLLTOOL:-} ]]; then
  cmake "-DCLANG_CL=$CLANG_CL" "-DLLD_LINK=$LLD_LINK" "-DDLLTOOL=$DLLTOOL" "-DEMULATOR=${QORVA_EMULATOR// /;}" \
    "-DSOURCE=$source/tests/capi/msvc_host.c" "-DPREFIX=$root" "-DWORK_DIR=$work/msvc" "-DVERSION=$version" \
    -P "$source/tests/capi/msvc_host.cmake"
else
  echo "the MSVC host is left out: it needs CLANG_CL, LLD_LINK and DLLTOOL"
fi
