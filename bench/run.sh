#!/usr/bin/env bash
# Builds the benchmark preset, runs the suite and prints the ratio table.
# Usage: bench/run.sh [extra Google Benchmark flags]. By default each
# benchmark runs 5 times and the medians are compared: the machines are
# shared and single runs are noisy.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench
(($#)) || set -- --benchmark_min_time=0.2 --benchmark_repetitions=5
build/bench/bin/qorva_bench --benchmark_out=build/bench/results.json --benchmark_out_format=json "$@" >/dev/null
python3 bench/ratios.py build/bench/results.json
