#!/usr/bin/env python3
"""Compares a built library's ABI with its baseline (abidiff, from
abigail-tools): the functions it exports, their parameter and return types
and the layout of every type they reach, read from the library's debug info.

Usage: check_abi.py ABIDW ABIDIFF BASELINE LIBRARY [SUPPRESSIONS]

Every function the library exports must be described by its debug info
(abidw): without it abidiff compares nothing and reports no change, even with
--fail-no-debug-info. abidiff's report is printed whole.

Exits with 0 when nothing changed or when all that changed is additions (new
functions or variables); with 1 for anything else: a removed or changed
function or variable, a changed SONAME, a library without debug info, or a
report this script cannot read; with 77 (skipped) when there is no baseline:
a new SOVERSION, before its first release.
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

# abidiff's exit status is a set of bits.
ERROR, USAGE_ERROR, CHANGE, INCOMPATIBLE_CHANGE = 1, 2, 4, 8

# The summary lines: "Functions changes summary: 0 Removed, 1 Changed (12
# filtered out), 2 Added functions", the same for variables, and for symbols
# without debug info "Function symbols changes summary: 0 Removed, 1 Added
# function symbol not referenced by debug info".
SUMMARY = re.compile(r'^\s*(Functions|Variables|Function symbols|Variable symbols) changes summary: '
                     r'(\d+) Removed(?:, (\d+) Changed(?: \(\d+ filtered out\))?)?, (\d+) Added')


def undescribed_functions(abidw, library):
    """The exported functions that the library's debug info does not describe."""
    out = subprocess.run([abidw, '--exported-interfaces-only', library], capture_output=True, text=True,
                         check=True).stdout
    corpus = ET.fromstring(out)
    symbols = [s for s in corpus.iter('elf-symbol') if s.get('type') == 'func-type' and s.get('is-defined') == 'yes']
    described = {d.get('elf-symbol-id') for d in corpus.iter('function-decl')}
    # A constructor's or destructor's variants share one body and one
    # description: a symbol counts as described when one of its aliases is.
    names = {}
    for symbol in symbols:
        group = {symbol.get('name'), *filter(None, (symbol.get('alias') or '').split(','))}
        for name in group:
            names.setdefault(name, set()).update(group)
    return sorted(s.get('name') for s in symbols if not names[s.get('name')] & described)


def verdict(status, report):
    """Returns None when the change is compatible, else the reason it is not."""
    if status & (ERROR | USAGE_ERROR):
        return f'abidiff failed (exit status {status})'
    if status & INCOMPATIBLE_CHANGE:
        return 'incompatible change: a removed function or variable, or a changed SONAME'
    if status == 0:
        return None
    removed = changed = added = 0
    for line in report.splitlines():
        m = SUMMARY.match(line)
        if m:
            removed += int(m.group(2))
            changed += int(m.group(3) or 0)
            added += int(m.group(4))
    if removed or changed:
        return f'{removed} removed and {changed} changed functions or variables'
    if re.search(r'^\s*(SONAME|architecture) changed', report, re.MULTILINE):
        return 'the SONAME or the architecture changed'
    if not added:
        return 'abidiff reports a change that is not an addition'
    return None


def main():
    if len(sys.argv) not in (5, 6):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    abidw, abidiff, baseline, library = sys.argv[1:5]
    if not os.path.exists(baseline):
        print(f'skipped: no baseline {baseline}: {os.path.basename(library)} is compared with nothing '
              'until its first release')
        return 77
    try:
        missing = undescribed_functions(abidw, library)
    except FileNotFoundError:
        print(f'FAIL: {abidw} not found: the check needs abigail-tools (scripts/deps.sh base installs it)')
        return 1
    if missing:
        print(f'FAIL: {library}: no debug info describes {len(missing)} exported functions, such as {missing[0]}; '
              'build it with -g')
        return 1
    command = [abidiff, '--fail-no-debug-info', '--exported-interfaces-only']
    if len(sys.argv) == 6:
        command += ['--suppressions', sys.argv[5]]
    command += [baseline, library]
    try:
        result = subprocess.run(command, capture_output=True, text=True, check=False)
    except FileNotFoundError:
        print(f'FAIL: {abidiff} not found: the check needs abigail-tools (scripts/deps.sh base installs it)')
        return 1
    report = result.stdout + result.stderr
    print(f'$ {" ".join(command)}\n{report}(exit status {result.returncode})')
    reason = verdict(result.returncode, report)
    if reason:
        print(f'FAIL: {library} against {baseline}: {reason}')
        return 1
    print(f'OK: {library} keeps the ABI of {baseline}' + (' (with additions)' if result.returncode else ''))
    return 0


if __name__ == '__main__':
    sys.exit(main())
