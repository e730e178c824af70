#!/usr/bin/env python3
"""Compares the names in the .def file shipped beside qorva_c.dll (from which
MSVC's lib makes an import library) with the checked-in export list: any
extra or missing name fails.

Usage: check_def.py DEF_FILE EXPECTED_LIST
"""
import sys


def def_names(path):
    names = []
    in_exports = False
    with open(path, encoding='utf-8') as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith(';'):
                continue
            if fields[0] == 'EXPORTS':
                in_exports = True
            elif fields[0] in ('LIBRARY', 'NAME', 'DESCRIPTION', 'VERSION', 'HEAPSIZE', 'STACKSIZE', 'SECTIONS'):
                in_exports = False
            elif in_exports:
                names.append(fields[0].split('=')[0])
    return names


def main():
    def_path, expected_path = sys.argv[1:3]
    got = def_names(def_path)
    with open(expected_path, encoding='utf-8') as f:
        expected = {line.strip() for line in f if line.strip() and not line.startswith('#')}
    print(f'{def_path}: {len(got)} names')
    failed = False
    if len(set(got)) != len(got):
        print('a name is listed twice')
        failed = True
    for name in sorted(set(got) - expected):
        print('EXTRA name: ' + name)
        failed = True
    for name in sorted(expected - set(got)):
        print('MISSING name: ' + name)
        failed = True
    if failed:
        return 1
    print(f'{len(got)} names match the list')
    return 0


if __name__ == '__main__':
    sys.exit(main())
