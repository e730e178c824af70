#!/usr/bin/env bash
# Builds the library and the example host (Release, nothing else) and runs the
# host with the given arguments, or with a sample record when there are none.
# Only the host writes on standard output; the build is quiet unless it fails,
# and then its log goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh base >&2
log=build/release-build.log
mkdir -p build
if ! { cmake --preset release && cmake --build --preset release --target qorva_example_host; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "example.sh: the build failed (log: $log)" >&2
  exit 1
fi
if (($# == 0)); then
  set -- --text1 "Example Host" --text2 1.0 --text3 "Example Vendor" alpha=1 beta=2
fi
exec build/release/bin/qorva_example_host "$@"
