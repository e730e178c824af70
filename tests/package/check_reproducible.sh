#!/usr/bin/env bash
# Makes every release package twice with scripts/package.sh, each time from
# clean build trees, and compares the SHA-256 sums: each artifact must come
# out in the same bytes. The runs differ as two machines would: a second
# apart, in another time zone. Both take SOURCE_DATE_EPOCH from the last
# commit (a value in the environment is dropped). The packages of the
# second run stay in build/packages/ with their SHA256SUMS.
# Usage: check_reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for run in 1 2; do
  rm -rf build/package build/package-windows build/packages
  case $run in
    1) zone=UTC ;;
    2) zone=Pacific/Kiritimati ;;
  esac
  echo "::: run $run of scripts/package.sh (TZ=$zone)"
  env -u SOURCE_DATE_EPOCH TZ="$zone" scripts/package.sh
  cp build/packages/SHA256SUMS "$work/SHA256SUMS.$run"
  sleep 1
done

echo "SHA-256 of run 1:"
cat "$work/SHA256SUMS.1"
if ! diff "$work/SHA256SUMS.1" "$work/SHA256SUMS.2" >"$work/diff"; then
  echo "the two runs made different packages (< run 1, > run 2):" >&2
  cat "$work/diff" >&2
  exit 1
fi
echo "The two runs made the same $(wc -l <"$work/SHA256SUMS.1") packages, byte for byte."
