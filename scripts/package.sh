#!/usr/bin/env bash
# Makes the release packages with CPack and checks them, then gathers them in
# build/packages/ with their SHA-256 sums:
#   libqorva1_X.Y.Z-1_amd64.deb, libqorva-dev_X.Y.Z-1_amd64.deb  (Debian 12)
#   libqorva-c1_X.Y.Z-1_amd64.deb, libqorva-c-dev_X.Y.Z-1_amd64.deb  (qorva_c)
#   libqorva1-dbgsym_X.Y.Z-1_amd64.ddeb, libqorva-c1-dbgsym_X.Y.Z-1_amd64.ddeb
#                            the libraries' debug info
#   qorva-X.Y.Z.tar.gz       git archive of the commit checked out
#   qorva-X.Y.Z-win64.zip    the Release DLL and what a build needs
# They come from the workflow preset package, which configures, builds,
# packages and runs the package tests (the .debs, the .ddebs and the source
# archive: lintian, dpkg -i and consumers against /usr when run as root,
# FetchContent from the archive), and package-windows-zip, which makes the
# zip, whose tests (a consumer built with mingw-w64 and run under Wine)
# then run through windows_tests.py. Installs missing tools first.
# The source archive alone needs neither mingw nor Wine:
#   cmake --preset package && cmake --build --preset package-source
# Every package is dated SOURCE_DATE_EPOCH, the last commit's time unless
# the environment sets it: the same commit gives the same bytes
# (tests/package/check_reproducible.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh base windows package

run() { echo "::: $*"; "$@"; }

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
if [[ -n $(git status --porcelain 2>/dev/null || true) ]]; then
  echo "package.sh: the work tree has changes: the source archive holds the commit without them, the other packages with them" >&2
fi
run cmake --workflow --preset package
# The zip, then its tests under Wine through windows_tests.py, with one Wine
# server for the whole run, as scripts/test.sh runs the Windows presets'
# tests: servers that start and stop between tests running side by side
# fail a test now and then, without a word.
run cmake --workflow --preset package-windows-zip
run scripts/windows_tests.py package-windows

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
out=build/packages
rm -rf "$out"
mkdir -p "$out"
cp build/package/libqorva1_"$version"-*.deb build/package/libqorva-dev_"$version"-*.deb \
  build/package/libqorva-c1_"$version"-*.deb build/package/libqorva-c-dev_"$version"-*.deb \
  build/package/libqorva1-dbgsym_"$version"-*.ddeb build/package/libqorva-c1-dbgsym_"$version"-*.ddeb \
  "build/package/qorva-$version.tar.gz" "build/package-windows/qorva-$version-win64.zip" "$out/"
# Summed first, written after: a failed sum leaves no SHA256SUMS.
(cd "$out" && sums=$(sha256sum -- *) && printf '%s\n' "$sums" >SHA256SUMS)
echo "Packages in $out:"
ls -l "$out"
