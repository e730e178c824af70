#!/usr/bin/env bash
# Formatting and static analysis, as CI checks them: clang-format (the repo's
# .clang-format) over every C++ file git tracks, changing nothing, shellcheck
# over every shell script git tracks (its default checks, style included),
# and clang-tidy (.clang-tidy) over the library's sources, with a compile
# database from a clang configure of its own (build/lint; configured only,
# nothing is built). Fails on the first formatting difference or tidy warning.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh lint

mapfile -t cxx_files < <(git ls-files '*.cpp' '*.h')
echo "clang-format: ${#cxx_files[@]} files"
clang-format --dry-run -Werror "${cxx_files[@]}"

mapfile -t shell_files < <(git ls-files '*.sh' .ci/run)
echo "shellcheck: ${#shell_files[@]} files"
shellcheck "${shell_files[@]}"

# clang's own flags for clang's parser; the library's targets alone.
mkdir -p build
cmake -S . -B build/lint -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DQORVA_MASTER_PROJECT=OFF >build/lint.log 2>&1 ||
  { cat build/lint.log; exit 1; }
mapfile -t sources < <(git ls-files 'src/*.cpp' | grep -v '^src/store/dll_detach\.cpp$')
echo "clang-tidy: ${#sources[@]} files"
status=0
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc)" -n 1 clang-tidy -p build/lint --quiet --warnings-as-errors='*' >build/lint-tidy.log 2>&1 ||
  status=$?
# Without the counts of the warnings it hid (system headers).
grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' build/lint-tidy.log || true
if ((status != 0)); then
  echo "clang-tidy failed (status $status)" >&2
  exit 1
fi
echo "lint passed"
