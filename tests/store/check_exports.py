#!/usr/bin/env python3
"""Compares the dynamic symbols a built library exports with the checked-in
list: any extra or missing export fails.

Usage: check_exports.py elf|pe LIBRARY EXPECTED_LIST [TOOL_PREFIX]

ELF: the defined dynamic symbols (nm -D). PE: the export table (objdump -p).
Names are demangled and the complete- and base-object variants of each
constructor and destructor (C1/C2, D1/D2) fold into one entry.
"""
import re
import subprocess
import sys


def exported_names(kind, library, prefix):
    if kind == 'elf':
        out = subprocess.run([prefix + 'nm', '-D', '--defined-only', '--format=posix', library],
                             capture_output=True, text=True, check=True).stdout
        names = []
        for line in out.splitlines():
            fields = line.split()
            if len(fields) >= 2 and fields[1] not in ('U', 'w', 'v'):
                names.append(fields[0].split('@')[0])
        return names
    out = subprocess.run([prefix + 'objdump', '-p', library], capture_output=True, text=True, check=True).stdout
    names = []
    in_names = False
    for line in out.splitlines():
        if 'Export Address Table' in line or '[Ordinal/Name Pointer] Table' in line or \
                '[Name Pointer/Ordinal] Table' in line:
            in_names = '[' in line and 'Name' in line
            continue
        if in_names:
            m = re.match(r'\s+\[\s*\d+\]\s+(\S+)$', line)
            if m:
                names.append(m.group(1))
            elif line.strip() == '':
                in_names = False
    return names


def main():
    kind, library, expected_path = sys.argv[1:4]
    prefix = sys.argv[4] if len(sys.argv) > 4 else ''
    wide = 'wchar_t' if kind == 'pe' else 'char16_t'
    raw = exported_names(kind, library, prefix)
    demangled = subprocess.run([prefix + 'c++filt'], input='\n'.join(raw) + '\n', capture_output=True,
                               text=True, check=True).stdout.split('\n')
    got = {name for name in demangled if name}
    with open(expected_path, encoding='utf-8') as f:
        expected = {line.strip().replace('WIDE', wide) for line in f
                    if line.strip() and not line.startswith('#')}
    print(f'{library}: {len(raw)} symbols, {len(got)} exports after folding constructor/destructor variants')
    for name in sorted(got):
        print('  ' + name)
    extra = sorted(got - expected)
    missing = sorted(expected - got)
    for name in extra:
        print('EXTRA export: ' + name)
    for name in missing:
        print('MISSING export: ' + name)
    if extra or missing:
        return 1
    print(f'{len(got)} exports match the list')
    return 0


if __name__ == '__main__':
    sys.exit(main())
