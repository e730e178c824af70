#!/usr/bin/env bash
# Builds the benchmark preset, runs the suite and prints the ratio table.
# Usage: bench/run.sh [extra Google Benchmark flags], e.g. --benchmark_min_time=0.05
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench
build/bench/bin/qorva_bench --benchmark_out=build/bench/results.json --benchmark_out_format=json "$@" >/dev/null
python3 bench/ratios.py build/bench/results.json
