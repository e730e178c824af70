#!/usr/bin/env python3
"""Tests the ABI check itself on a small C library built in versions: the
baseline is the first, and each case changes one thing. Additions must pass;
a changed parameter type, a removed function, a changed struct layout, a changed
SONAME and a library without debug info must fail; a missing baseline must skip.

Usage: check_abi_test.py CC ABIDW ABIDIFF
"""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_abi.py')

BASE = {
    'point': 'struct fixture_point { int x; int y; };',
    'scale': 'int fixture_scale(int factor) { return factor * 2; }',
    'first': 'int fixture_first(const struct fixture_point* p) { return p->x; }',
    'kept': 'int fixture_kept(void) { return 1; }',
    'extra': '',
}

# name, what differs from BASE, compiler flags, whether the check must pass.
CASES = [
    ('unchanged', {}, ['-g'], True),
    ('function added', {'extra': 'int fixture_added(int a) { return a + 1; }'}, ['-g'], True),
    ('parameter type changed', {'scale': 'long fixture_scale(long factor) { return factor * 2; }'}, ['-g'], False),
    ('function added, another changed', {'extra': 'int fixture_added(int a) { return a + 1; }',
                                         'first': 'long fixture_first(const struct fixture_point* p) { return p->x; }'},
     ['-g'], False),
    ('function removed', {'kept': ''}, ['-g'], False),
    ('struct member inserted', {'point': 'struct fixture_point { int x; int z; int y; };'}, ['-g'], False),
    ('SONAME changed', {}, ['-g', '-Wl,-soname,libfixture.so.2'], False),
    ('no debug info', {}, ['-g0'], False),
]


def build(cc, directory, name, parts, flags):
    source = os.path.join(directory, name + '.c')
    with open(source, 'w', encoding='utf-8') as f:
        f.write('\n'.join(parts.values()) + '\n')
    library = os.path.join(directory, 'lib' + name + '.so')
    # The last -soname given wins: a case's own flags come after this one.
    subprocess.run([cc, '-shared', '-fPIC', '-O0', '-Wl,-soname,libfixture.so.1', *flags, '-o', library, source],
                   check=True)
    return library


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    cc, abidw, abidiff = sys.argv[1:]
    failures = 0
    with tempfile.TemporaryDirectory() as directory:
        base = build(cc, directory, 'base', BASE, ['-g'])
        baseline = os.path.join(directory, 'base.abi')
        subprocess.run([abidw, '--exported-interfaces-only', '--out-file', baseline, base], check=True)
        for index, (name, change, flags, passes) in enumerate(CASES):
            library = build(cc, directory, f'case{index}', {**BASE, **change}, flags)
            result = subprocess.run([sys.executable, CHECKER, abidw, abidiff, baseline, library], capture_output=True,
                                    text=True, check=False)
            passed = result.returncode == 0
            if passed != passes or result.returncode not in (0, 1):
                failures += 1
                print(f'FAIL: {name}: the check exited with {result.returncode}, expected to '
                      f'{"pass" if passes else "fail"}; it printed:\n{result.stdout}{result.stderr}')
            else:
                print(f'ok: {name}: {result.stdout.strip().splitlines()[-1]}')
        # No baseline (a new SOVERSION before its release): skipped, not passed.
        result = subprocess.run([sys.executable, CHECKER, abidw, abidiff, os.path.join(directory, 'none.abi'), base],
                                capture_output=True, text=True, check=False)
        if result.returncode != 77:
            failures += 1
            print(f'FAIL: no baseline: the check exited with {result.returncode}, expected 77 (skipped)')
        else:
            print('ok: no baseline: skipped')
    print(f'{len(CASES) + 1 - failures} of {len(CASES) + 1} cases as expected')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
