#!/usr/bin/env python3
"""Tests check_def.py itself against the built .def file: given a list that
lacks one real name and holds one the file does not, it must exit with 1
and name both; given the checked-in list it must pass.

Usage: check_def_test.py DEF_FILE EXPECTED_LIST
"""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_def.py')
DROPPED = 'qorva_store_set'
INVENTED = 'qorva_not_a_function'


def run_checker(def_path, list_path):
    return subprocess.run([sys.executable, CHECKER, def_path, list_path], capture_output=True, text=True,
                          check=False)


def main():
    def_path, list_path = sys.argv[1:3]
    with open(list_path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    if DROPPED not in lines:
        print(f'the list has no line {DROPPED!r} to drop')
        return 1
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        doctored = os.path.join(tmp, 'exports.txt')
        with open(doctored, 'w', encoding='utf-8') as f:
            f.write('\n'.join([line for line in lines if line != DROPPED] + [INVENTED]) + '\n')
        result = run_checker(def_path, doctored)
    if result.returncode != 1:
        failures.append(f'doctored list: exit status {result.returncode}, expected 1')
    for line in ('EXTRA name: ' + DROPPED, 'MISSING name: ' + INVENTED):
        if line not in result.stdout.splitlines():
            failures.append(f'doctored list: no line {line!r}')
    if failures:
        print(result.stdout + result.stderr)
    result = run_checker(def_path, list_path)
    if result.returncode != 0:
        failures.append(f'checked-in list: exit status {result.returncode}, expected 0')
        print(result.stdout + result.stderr)
    for failure in failures:
        print('FAIL: ' + failure)
    if failures:
        return 1
    print('the check fails on one extra and one missing name, and passes the checked-in list')
    return 0


if __name__ == '__main__':
    sys.exit(main())
