#!/usr/bin/env bash
# Builds the benchmark preset, runs the suite and prints the ratio table.
# Usage: bench/run.sh [extra Google Benchmark flags]. By default each
# benchmark runs 5 times and the medians are compared: the machines are
# shared and single runs are noisy. Progress (the build, then each benchmark's
# summary as it finishes) goes to standard error; the table to standard output.
# With QORVA_SIMDUTF_DIR set to a simdutf source tree (see bench/README.md) the
# bench preset builds simdutf in as a further peer and the table shows it.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "::: building the bench preset" >&2
cmake --preset bench >/dev/null
cmake --build --preset bench >&2
(($#)) || set -- --benchmark_min_time=0.2 --benchmark_repetitions=5
count=$(build/bench/bin/qorva_bench --benchmark_list_tests "$@" | wc -l)
echo "::: running $count benchmarks ($*); results in build/bench/results.json" >&2
build/bench/bin/qorva_bench --benchmark_out=build/bench/results.json --benchmark_out_format=json \
  --benchmark_display_aggregates_only=true "$@" >&2
# The exported calls on each converter level, from their own binary.
count=$(build/bench/bin/qorva_bench_levels --benchmark_list_tests "$@" | wc -l)
echo "::: running $count benchmarks of the exported calls by level; results in build/bench/levels.json" >&2
build/bench/bin/qorva_bench_levels --benchmark_out=build/bench/levels.json --benchmark_out_format=json \
  --benchmark_display_aggregates_only=true "$@" >&2
python3 bench/ratios.py build/bench/results.json build/bench/levels.json
