#!/usr/bin/env bash
# Builds the library (Release) and runs the example host with the given
# arguments, or with a sample record when there are none.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh base
cmake --preset release >/dev/null
cmake --build --preset release
if (($# == 0)); then
  set -- --name "Example Host" --version 1.0 --vendor "Example Vendor" alpha=1 beta=2
fi
exec build/release/bin/qorva_example_host "$@"
