#!/usr/bin/env bash
# lintian over the Debian packages cpack made, the -dbgsym ones too: no
# error and no warning but initial-upload-closes-no-bugs (a first release
# closes no Debian bug). Its whole output is shown, the notes (I:) as well.
# Usage: check_lintian.sh PACKAGE_DIR DEB_VERSION
set -euo pipefail
dir=$1 version=$2
arch=$(dpkg --print-architecture)
debs=()
for package in libqorva1 libqorva-dev libqorva-c1 libqorva-c-dev; do
  debs+=("$dir/${package}_${version}_$arch.deb")
done
for package in libqorva1-dbgsym libqorva-c1-dbgsym; do
  debs+=("$dir/${package}_${version}_$arch.ddeb")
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
# lintian's own status says whether it ran; what it found is judged here.
status=0
output=$(lintian --display-info --pedantic --fail-on none "${debs[@]}" 2>&1) || status=$?
output=$(grep -v '^running with root privileges is not recommended!$' <<<"$output" || true)
printf '%s\n' "$output"
if ((status != 0)); then
  echo "lintian failed with status $status" >&2
  exit "$status"
fi
if grep -E '^[EW]: ' <<<"$output" | grep -Ev '^W: [^ ]+: initial-upload-closes-no-bugs( |$)' >&2; then
  echo "lintian reports the errors or warnings above" >&2
  exit 1
fi
