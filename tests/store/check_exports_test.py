#!/usr/bin/env python3
"""Tests the export check itself against a built library: given a list that
lacks one real export and names one the library does not have, it must exit
with 1 and name both; given the checked-in list it must pass.

Usage: check_exports_test.py elf|pe LIBRARY EXPECTED_LIST [TOOL_PREFIX]
"""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_exports.py')
DROPPED = 'Kestrane::Platform::QORVA::QORVAInfoString::size() const'
INVENTED = 'Kestrane::Platform::QORVA::QORVAInfoString::NotAnExport()'


def run_checker(args, list_path):
    kind, library, _, *prefix = args
    return subprocess.run([sys.executable, CHECKER, kind, library, list_path] + prefix,
                          capture_output=True, text=True, check=False)


def main():
    args = sys.argv[1:]
    with open(args[2], encoding='utf-8') as f:
        lines = f.read().splitlines()
    if DROPPED not in lines:
        print(f'the list has no line {DROPPED!r} to drop')
        return 1
    doctored = [line for line in lines if line != DROPPED] + [INVENTED]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'exports.txt')
        with open(path, 'w', encoding='utf-8') as f:
            f.write('\n'.join(doctored) + '\n')
        result = run_checker(args, path)
    if result.returncode != 1:
        failures.append(f'doctored list: exit status {result.returncode}, expected 1')
    for line in ('EXTRA export: ' + DROPPED, 'MISSING export: ' + INVENTED):
        if line not in result.stdout.splitlines():
            failures.append(f'doctored list: no line {line!r}')
    if failures:
        print(result.stdout + result.stderr)
    result = run_checker(args, args[2])
    if result.returncode != 0:
        failures.append(f'checked-in list: exit status {result.returncode}, expected 0')
        print(result.stdout + result.stderr)
    for failure in failures:
        print('FAIL: ' + failure)
    if failures:
        return 1
    print('the check fails on one extra and one missing export, and passes the checked-in list')
    return 0


if __name__ == '__main__':
    sys.exit(main())
