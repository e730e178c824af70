#!/usr/bin/env bash
# Writes the ABI baselines, tests/abi/libqorva.so.1.abi and
# tests/abi/libqorva_c.so.1.abi, from the sources of a release commit:
#
#   tests/abi/make_baselines.sh <commit>
#
# The commit is built in a scratch clone outside this tree, as the release
# preset builds it (GCC, Release) with debug info added (-g), and abidw
# (abigail-tools) records each library's exported functions and the types
# they reach. Paths are left out of the records (no build or source
# directory, file names only in locations), so the same commit and compiler
# give the same files wherever they are built.
set -euo pipefail
if [[ $# -ne 1 ]]; then
  echo "usage: $0 <release commit>" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
source_repo=$(git -C "$here" rev-parse --show-toplevel)
commit=$(git -C "$source_repo" rev-parse --verify "$1^{commit}")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git clone --quiet --no-checkout "$source_repo" "$scratch/src"
git -C "$scratch/src" checkout --quiet "$commit"
cmake -S "$scratch/src" --preset release -DCMAKE_CXX_FLAGS=-g -DCMAKE_C_FLAGS=-g >/dev/null
cmake --build "$scratch/src/build/release" -j8 --target qorva qorva_c >/dev/null

for library in libqorva.so.1 libqorva_c.so.1; do
  abidw --exported-interfaces-only --no-corpus-path --no-comp-dir-path --short-locs \
    --out-file "$here/$library.abi" "$scratch/src/build/release/lib/$library"
  echo "$here/$library.abi from $library at $commit"
done
