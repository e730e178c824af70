#!/usr/bin/env bash
# Builds the library (Release) and runs the example host with the given
# arguments, or with a sample record when there are none.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh base
cmake --preset release >/dev/null
cmake --build --preset release
if (($# == 0)); then
  set -- --text1 "Example Host" --text2 1.0 --text3 "Example Vendor" alpha=1 beta=2
fi
exec build/release/bin/qorva_example_host "$@"
