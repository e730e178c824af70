#!/usr/bin/env bash
# The source archive (the target qorva_source_archive): one top directory
# qorva-VERSION/ holding the files of the commit checked out, no others (not
# what the work tree adds, nothing built), each entry dated the commit's
# time; and a project that fetches it by a file:// URL with FetchContent
# builds qorva from it and runs.
# Usage: check_source_archive.sh ARCHIVE SOURCE_DIR VERSION
set -euo pipefail
archive=$1 source=$2 version=$3
if [[ ! -f $archive ]]; then
  echo "no $archive: make it first (scripts/package.sh)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tar -tzf "$archive" >"$work/entries"
if grep -v "^qorva-$version/" "$work/entries" >&2; then
  echo "the entries above are outside qorva-$version/" >&2
  exit 1
fi
grep -v '/$' "$work/entries" | sed "s|^qorva-$version/||" | LC_ALL=C sort >"$work/archived"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source" ls-tree -r --name-only HEAD | LC_ALL=C sort >"$work/tree"
  if ! diff "$work/tree" "$work/archived" >"$work/diff"; then
    echo "the archive differs from the commit HEAD (< commit only, > archive only):" >&2
    cat "$work/diff" >&2
    exit 1
  fi
  commit_time=$(git -C "$source" log -1 --format=%ct HEAD)
  dates=$(TZ=UTC tar --full-time -tvzf "$archive" | awk '{print $4 " " $5}' | sort -u)
  expected=$(TZ=UTC date -d "@$commit_time" '+%Y-%m-%d %H:%M:%S')
  if [[ $dates != "$expected" ]]; then
    echo "the archive's entries are dated $dates, not the commit's time $expected" >&2
    exit 1
  fi
else
  # Built from an unpacked archive itself: nothing built may be in it.
  if grep -E '^(build|out)/' "$work/archived" >&2; then
    echo "the archive holds the build output above" >&2
    exit 1
  fi
fi

hash=$(sha256sum "$archive" | cut -d' ' -f1)
cmake -S "$source/tests/package/subproject" -B "$work/consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DQORVA_URL=file://$(realpath "$archive")" "-DQORVA_URL_HASH=SHA256=$hash" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/consumer" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
output=$("$work/consumer/consumer")
if [[ $output != "HostMeta{consumer::ok,}" ]]; then
  echo "the consumer printed: $output" >&2
  exit 1
fi
echo "$output"
