#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz) and runs each for SECONDS seconds
# (default 60) on a copy of its checked-in seed corpus.
# Usage: fuzz/run.sh [SECONDS] [TARGET...]   targets: string utf record
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(string utf record)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for t in "${targets[@]}"; do
  work=$(mktemp -d)
  cp -r "fuzz/corpus/$t/." "$work/"
  case $t in utf) max_len=4096 ;; string) max_len=512 ;; *) max_len=256 ;; esac
  echo "::: fuzz_$t for ${seconds}s"
  status=0
  build/fuzz/bin/qorva_fuzz_$t -max_total_time="$seconds" -print_final_stats=1 -max_len=$max_len "$work" \
    >"$work.log" 2>&1 || status=$?
  grep -E "^(stat::number_of_executed_units|stat::peak_rss|==|SUMMARY|#[0-9]+ +DONE)" "$work.log" || true
  ((status == 0)) || tail -40 "$work.log"
  rm -f "$work.log"
  rm -rf "$work"
  ((status == 0)) || { echo "fuzz_$t failed"; exit 1; }
done
