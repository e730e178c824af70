#!/usr/bin/env bash
# The Windows zip cpack made, unpacked: its files, the export list of its DLL,
# and the consumer project built against it with the mingw-w64 toolchain
# (find_package, and the README's plain g++ line) and run under the emulator.
# Environment: QORVA_TOOLCHAIN_FILE, QORVA_EMULATOR (Wine), CXX (the cross
# compiler), PYTHON (for the export check).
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
  README.txt)
for file in "${expected[@]}"; do
  if [[ ! -f $root/$file ]]; then
    echo "the zip has no qorva-$version-win64/$file; it holds:" >&2
    (cd "$work" && find . -type f | sort) >&2
    exit 1
  fi
done
"${PYTHON:-python3}" "$source/tests/store/check_exports.py" pe "$root/bin/qorva.dll" "$source/tests/store/exports.txt" \
  x86_64-w64-mingw32-

run() { # run EXE: under the emulator, printing the host meta text
  local output
  output=$(cd "$(dirname "$1")" && QORVA_OUTPUT_CHECKED=1 $QORVA_EMULATOR "./$(basename "$1")")
  output=${output%$'\r'}
  if [[ $output != "HostMeta{consumer::ok,}" ]]; then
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
