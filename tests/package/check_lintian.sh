#!/usr/bin/env bash
# lintian over the Debian packages cpack made: no error (warnings are shown).
# Usage: check_lintian.sh PACKAGE_DIR DEB_VERSION
set -euo pipefail
dir=$1 version=$2
arch=$(dpkg --print-architecture)
debs=()
for package in libqorva1 libqorva-dev libqorva-c1 libqorva-c-dev; do
  debs+=("$dir/${package}_${version}_$arch.deb")
done
for deb in "${debs[@]}"; do
  if [[ ! -f $deb ]]; then
    echo "no $deb: make it first (scripts/package.sh)" >&2
    exit 1
  fi
done
if ! command -v lintian >/dev/null; then
  echo "lintian is not installed (scripts/deps.sh package installs it)" >&2
  exit 1
fi
# lintian exits non-zero when it reports an error.
status=0
output=$(lintian --fail-on error "${debs[@]}" 2>&1) || status=$?
grep -v '^running with root privileges is not recommended!$' <<<"$output" || true
if ((status != 0)); then
  echo "lintian failed with status $status" >&2
fi
exit "$status"
