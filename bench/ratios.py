#!/usr/bin/env python3
"""Turns Google Benchmark JSON into a table of ratios, ours / peer, per input.

Usage: ratios.py RESULTS.json [LEVELS.json]
A ratio below 1 means qorva took less time than the peer. With repetitions
(--benchmark_repetitions=N) the medians are compared. LEVELS.json, from
qorva_bench_levels, adds the exported calls on each converter level.
"""
import json
import sys

# (ours, peer, target): target is the largest acceptable ours/peer time ratio.
PAIRS = [
    ('render/qorva', 'render/std', 1.0),
    ('product_info/qorva', 'render/std', 1.3),
    ('merge/qorva', 'merge/std', 1.5),
    ('copy/qorva', 'copy/std', 1.3),
    ('instance/qorva', 'instance/peer', 1.25),
    ('text_copy/qorva', 'text_copy/std', None),
]


# Speed-ups over ICU (ICU time / ours) the converter alone must reach with
# AVX2: (direction, kind) -> (64 KiB, 64 B).
CONVERTER_TARGETS = {
    ('utf8to16', 'ascii'): (20, 3.6), ('utf8to16', 'latin'): (6, 2), ('utf8to16', 'cjk'): (5.6, 1.35),
    ('utf8to16', 'emoji'): (3.4, 2.6), ('utf8to16', 'mixed'): (5, 2.4), ('utf8to16', 'illformed'): (5, 2),
    ('utf16to8', 'ascii'): (8.4, 5.3), ('utf16to8', 'latin'): (5.6, 2.3), ('utf16to8', 'cjk'): (5.6, 1.2),
    ('utf16to8', 'emoji'): (2.7, 1.4), ('utf16to8', 'mixed'): (4.7, 1.4),
}
LEVELS = ['qorva', 'qorva_avx512', 'qorva_avx2', 'qorva_ssse3', 'qorva_scalar']
LEVEL_NAMES = ['avx512', 'avx2', 'ssse3', 'scalar']
WHOLE = {'utf8to16': 'string_c_strw', 'utf16to8': 'string_SetStringW'}
# qorva's level against simdutf's kernel for it, when the bench was built
# with a simdutf tree: (ours, simdutf's, heading).
SIMDUTF = [('qorva', 'simdutf', 'default'), ('qorva_avx512', 'simdutf_icelake', 'AVX-512/icelake'),
           ('qorva_avx2', 'simdutf_haswell', 'AVX2/haswell')]


def speedups(times, peer, names, width):
    """The cells of a row: peer time / the time of each name, '-' where it
    did not run."""
    cells = []
    for name in names:
        t = times.get(name)
        cells.append(f'{peer / t:{width}.2f}' if t else f"{'-':>{width}}")
    return ''.join(cells)


def converter_table(times):
    """Speed-ups over ICU per level, and of the whole exported calls over
    ICU's whole protocol (preflight, allocation, convert)."""
    print(f"{'converter, ICU time / ours':28}" + ''.join(f'{n:>13}' for n in LEVELS) +
          f"{'target':>8}  {'whole call':>10} {'whole/alone':>11}")
    for (direction, kind), goals in CONVERTER_TARGETS.items():
        for size, goal in (('65536', goals[0]), ('64', goals[1])):
            icu = times.get(f'{direction}/icu/{kind}/{size}')
            if icu is None:
                continue
            cells = speedups(times, icu, [f'{direction}/{level}/{kind}/{size}' for level in LEVELS], 13)
            best = times.get(f'{direction}/qorva/{kind}/{size}')
            verdict = '' if best is None else ('met' if icu / best >= goal else 'MISSED')
            whole = times.get(f'{direction}/{WHOLE[direction]}/{kind}/{size}')
            peer = times.get(f'{direction}/icu_whole/{kind}/{size}')
            whole_text = f'{peer / whole:10.2f}' if whole and peer else f"{'-':>10}"
            alone_text = f'{whole / best:11.2f}' if whole and best else f"{'-':>11}"
            print(f'{direction}/{kind}/{size}'.ljust(28) + cells +
                  f'{goal:8.2f}  {whole_text} {alone_text}  {verdict}')
    print()


def simdutf_table(times, levels):
    """simdutf time / ours (above 1: qorva is faster) with both median times
    in ns, next to ICU time / ours, for the converter alone per level and
    kernel, then SetStringW against a careful user's whole protocol with
    simdutf. Nothing when the bench was built without simdutf."""
    if not any('/simdutf' in name for name in times):
        return

    def cell(ours, peer):
        if not ours or not peer:
            return f"{'-':>26}"
        return f'{peer / ours:6.2f} ({ours:8.1f} /{peer:8.1f})'

    heads = ''.join(f'{h:>27}' for _, _, h in SIMDUTF)
    print('simdutf time / ours (ours ns / simdutf ns), by level / kernel; ICU time / ours on the default level')
    print(f"{'converter':34}{'ICU/ours':>9}" + heads)
    for (direction, kind) in CONVERTER_TARGETS:
        for size in ('65536', '64'):
            if f'{direction}/simdutf/{kind}/{size}' not in times:
                continue
            icu = times.get(f'{direction}/icu/{kind}/{size}')
            best = times.get(f'{direction}/qorva/{kind}/{size}')
            icu_text = f'{icu / best:9.2f}' if icu and best else f"{'-':>9}"
            cells = ''.join(' ' + cell(times.get(f'{direction}/{ours}/{kind}/{size}'),
                                       times.get(f'{direction}/{peer}/{kind}/{size}')) for ours, peer, _ in SIMDUTF)
            print(f'{direction}/{kind}/{size}'.ljust(34) + icu_text + cells)
    print()
    # The whole SetStringW: the shared library on its default level, and from
    # qorva_bench_levels each level against simdutf's kernel for it.
    print(f"{'SetStringW, whole':34}{'ICU/ours':>9}" + heads)
    for kind in ('ascii', 'latin', 'cjk', 'emoji', 'mixed'):
        for size in ('65536', '64'):
            name = f'{kind}/{size}'
            ours = times.get(f'utf16to8/string_SetStringW/{name}')
            icu = times.get(f'utf16to8/icu_whole/{name}')
            icu_text = f'{icu / ours:9.2f}' if icu and ours else f"{'-':>9}"
            cells = ' ' + cell(ours, times.get(f'utf16to8/simdutf_whole/{name}'))
            for level, kernel in (('avx512', 'icelake'), ('avx2', 'haswell')):
                cells += ' ' + cell(levels.get(f'utf16to8/string_SetStringW_{level}/{name}'),
                                    levels.get(f'utf16to8/simdutf_whole_{kernel}/{name}'))
            print(f'utf16to8/SetStringW/{name}'.ljust(34) + icu_text + cells)
    print()


def size_table(times):
    """The size queries alone, speed-ups over ICU's preflight per level."""
    queries = [('utf8to16_size', 'count_'), ('utf8to16_size', 'measure_'), ('utf16to8_size', 'qorva_')]
    print(f"{'size query, ICU time / ours':36}" + ''.join(f'{n:>9}' for n in LEVEL_NAMES))
    for (direction, kind), _ in CONVERTER_TARGETS.items():
        for size in ('65536', '64'):
            for group, prefix in queries:
                if not group.startswith(direction):
                    continue
                icu = times.get(f'{group}/icu/{kind}/{size}')
                if icu is None:
                    continue
                cells = speedups(times, icu, [f'{group}/{prefix}{level}/{kind}/{size}' for level in LEVEL_NAMES], 9)
                name = f"{direction}/{prefix.rstrip('_') if prefix != 'qorva_' else 'size'}/{kind}/{size}"
                print(name.ljust(36) + cells)
    print()


def whole_levels_table(times):
    """The exported calls on each level (qorva_bench_levels), speed-ups over
    ICU's whole protocol measured in the same run."""
    print(f"{'exported call, ICU whole / ours':40}" + ''.join(f'{n:>9}' for n in LEVEL_NAMES))
    for (direction, kind), _ in CONVERTER_TARGETS.items():
        for size in ('65536', '64'):
            peer = times.get(f'{direction}/icu_whole/{kind}/{size}')
            if peer is None:
                continue
            names = [f'{direction}/{WHOLE[direction]}_{level}/{kind}/{size}' for level in LEVEL_NAMES]
            print(f'{direction}/{WHOLE[direction]}/{kind}/{size}'.ljust(40) + speedups(times, peer, names, 9))
    print()


def load_times(path):
    """Median times by name with --benchmark_repetitions, else single runs."""
    data = json.load(open(path))
    medians = {b['run_name']: b['real_time'] for b in data['benchmarks'] if b.get('aggregate_name') == 'median'}
    return data, medians or {b['name']: b['real_time'] for b in data['benchmarks']
                             if b.get('run_type', 'iteration') == 'iteration'}


def main():
    data, times = load_times(sys.argv[1])
    levels = load_times(sys.argv[2])[1] if len(sys.argv) > 2 else {}
    converter_table(times)
    simdutf_table(times, levels)
    size_table(times)
    if levels:
        whole_levels_table(levels)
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
            goal = target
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
