#!/usr/bin/env python3
"""Turns Google Benchmark JSON into a table of ratios, ours / peer, per input.

Usage: ratios.py RESULTS.json
A ratio below 1 means qorva took less time than the peer. With repetitions
(--benchmark_repetitions=N) the medians are compared.
"""
import json
import sys

# (ours, peer, target): target is the largest acceptable ours/peer time ratio.
PAIRS = [
    ('utf8to16/qorva', 'utf8to16/icu', None),
    ('utf8to16/qorva', 'utf8to16/memcpy', None),
    ('utf8to16/qorva', 'utf8to16/iconv', None),
    ('utf8to16/string_c_strw', 'utf8to16/icu', None),
    ('utf16to8/qorva', 'utf16to8/icu', None),
    ('utf16to8/string_SetStringW', 'utf16to8/icu', None),
    ('render/qorva', 'render/std', 1.0),
    ('product_info/qorva', 'render/std', 1.3),
    ('merge/qorva', 'merge/std', 1.5),
    ('copy/qorva', 'copy/std', 1.3),
    ('instance/qorva', 'instance/peer', 1.25),
]


def converter_target(ours, peer, suffix):
    if not peer.endswith('/icu') or not ours.endswith('/qorva'):
        return None
    kind, size = suffix.strip('/').split('/')
    if size == '64':
        return 1 / 1.5
    return 1 / 12 if kind == 'ascii' else 1 / 3


def main():
    data = json.load(open(sys.argv[1]))
    # With --benchmark_repetitions, the medians; else the single runs.
    medians = {b['run_name']: b['real_time'] for b in data['benchmarks'] if b.get('aggregate_name') == 'median'}
    times = medians or {b['name']: b['real_time'] for b in data['benchmarks']
                        if b.get('run_type', 'iteration') == 'iteration'}
    rows = []
    for ours, peer, target in PAIRS:
        for name, t in sorted(times.items()):
            if not name.startswith(ours):
                continue
            suffix = name[len(ours):]
            other = peer + suffix
            if other not in times:
                continue
            ratio = t / times[other]
            goal = target if target is not None else converter_target(ours, peer, suffix)
            verdict = '' if goal is None else ('met' if ratio <= goal else 'MISSED')
            rows.append((ours + suffix, peer + suffix, ratio, goal, verdict))
    print(f"{'ours':44} {'peer':40} {'ours/peer':>10} {'target':>8}  ")
    for ours, peer, ratio, goal, verdict in rows:
        goal_text = '' if goal is None else f'<= {goal:.3f}'
        print(f'{ours:44} {peer:40} {ratio:10.3f} {goal_text:>8}  {verdict}')
    # Growth of the render from 1,000 pairs, ours against the peer's.
    for to, goal in (('10000', None), ('100000', 1.1)):
        try:
            growth = (times['render/qorva/' + to] / times['render/qorva/1000']) / \
                     (times['render/std/' + to] / times['render/std/1000'])
        except KeyError:
            continue
        verdict = '' if goal is None else (f"(target <= {goal}) " + ('met' if growth <= goal else 'MISSED'))
        print(f"render growth 1,000 -> {int(to):,} pairs, ours / peer: {growth:.3f} {verdict}")
    print()
    print(f"{'memory':44} {'heap bytes':>12} {'allocations':>12}")
    shown = set()
    for b in data['benchmarks']:
        name = b['name'].replace('/iterations:1', '')
        if name.startswith('memory/') and b.get('run_type', 'iteration') == 'iteration' and name not in shown:
            shown.add(name)
            print(f"{name:44} {b.get('bytes_per_object', 0):12.1f} {b.get('allocations_per_object', 0):12.3f}")
    return 0


if __name__ == '__main__':
    sys.exit(main())
