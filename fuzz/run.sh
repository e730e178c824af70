#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz) and runs each for SECONDS seconds
# (default 60) on a copy of its checked-in seed corpus, which is removed
# afterwards, also when the run is stopped or fails.
# Usage: fuzz/run.sh [SECONDS] [TARGET...]   targets: string utf record
set -euo pipefail
cd "$(dirname "$0")/.."
known=(string utf record)
usage() {
  echo "usage: fuzz/run.sh [SECONDS] [TARGET...]" >&2
  echo "  SECONDS: a whole number of seconds per target, 1 or more (default 60)" >&2
  echo "  TARGET: ${known[*]} (default: all)" >&2
  exit 2
}
seconds=${1:-60}
shift || true
[[ $seconds =~ ^[0-9]+$ && $seconds =~ [1-9] ]] || { echo "fuzz/run.sh: SECONDS must be a positive whole number, got '$seconds'" >&2; usage; }
seconds=$((10#$seconds))
targets=("$@")
((${#targets[@]})) || targets=("${known[@]}")
for t in "${targets[@]}"; do
  [[ " ${known[*]} " == *" $t "* ]] || { echo "fuzz/run.sh: unknown target '$t'" >&2; usage; }
done

work=
cleanup() { [[ -z $work ]] || rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for t in "${targets[@]}"; do
  work=$(mktemp -d)
  mkdir "$work/corpus"
  cp -r "fuzz/corpus/$t/." "$work/corpus/"
  case $t in utf) max_len=4096 ;; string) max_len=512 ;; *) max_len=256 ;; esac
  echo "::: fuzz_$t for ${seconds}s"
  status=0
  "build/fuzz/bin/qorva_fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -max_len=$max_len \
    "$work/corpus" >"$work/log" 2>&1 || status=$?
  grep -E "^(stat::number_of_executed_units|stat::peak_rss|==|SUMMARY|#[0-9]+ +DONE)" "$work/log" || true
  if grep -q "libFuzzer: run interrupted" "$work/log"; then
    echo "fuzz_$t interrupted" >&2
    exit 130
  fi
  ((status == 0)) || tail -40 "$work/log"
  cleanup
  work=
  ((status == 0)) || { echo "fuzz_$t failed"; exit 1; }
done
