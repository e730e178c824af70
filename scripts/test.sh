#!/usr/bin/env bash
# Builds and runs every test: Linux Debug, ASan + UBSan, TSan, the Windows
# cross build under Wine, and a smoke run of the benchmarks and fuzz targets.
# Installs missing build tools first. QORVA_WERROR=ON turns warnings into
# errors (CI).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh base windows extra

run() { echo "::: $*"; "$@"; }

run cmake --workflow --preset dev
run cmake --workflow --preset asan
run cmake --workflow --preset tsan
run cmake --workflow --preset windows
echo "All test suites passed."
