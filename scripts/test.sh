#!/usr/bin/env bash
# Builds and runs every test: Linux Debug, ASan + UBSan and TSan (GCC's and
# clang's each), the converter without vector code (portable), the Windows
# cross build under Wine (Debug, and the Release DLL's checks), a bounded
# run of each fuzz target, and the API reference (Doxygen, warnings as
# errors).
# Installs missing build tools first. QORVA_WERROR=ON turns warnings into
# errors (CI).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh base windows extra docs

run() { echo "::: $*"; "$@"; }

# Formatting and clang-tidy first: they take seconds.
run scripts/lint.sh
run cmake --workflow --preset dev
# The API reference, in build/dev/docs/html: a contract missing from the
# headers fails here.
run cmake --build --preset dev --target docs
run cmake --workflow --preset asan
run cmake --workflow --preset asan-clang
run cmake --workflow --preset tsan
run cmake --workflow --preset tsan-clang
run cmake --workflow --preset portable
# The Windows builds' tests run under Wine through windows_tests.py: one Wine
# server for the whole run, and a test that lost its Wine server runs again.
for preset in windows windows-release; do
  run cmake --preset "$preset"
  run cmake --build --preset "$preset"
  run scripts/windows_tests.py "$preset"
done
run fuzz/run.sh "${QORVA_FUZZ_SECONDS:-60}"
# A short smoke run of every benchmark (timings from it mean nothing).
run cmake --preset bench
run cmake --build --preset bench
run build/bench/bin/qorva_bench --benchmark_min_time=0.001 --benchmark_format=json >/dev/null
run build/bench/bin/qorva_bench_levels --benchmark_min_time=0.001 --benchmark_format=json >/dev/null
# The release packages, made and checked (the .debs installed and removed
# again when run as root), twice: both runs must give the same bytes.
run tests/package/check_reproducible.sh
echo "All test suites passed."
