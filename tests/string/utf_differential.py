#!/usr/bin/env python3
"""Differential test of the library's UTF-8/UTF-16 converter against Python's
codecs, which substitute U+FFFD for each maximal subpart of ill-formed UTF-8
and for each lone UTF-16 surrogate: the same practice as the library.

Usage: utf_differential.py UTF_TOOL LEVEL [COUNT]

Exits with 77 (a skip) where the processor lacks the level.
"""
import random
import subprocess
import sys


def adversarial():
    """Every short sequence around the interesting byte values."""
    interesting = [0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                   0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF]
    cases = [bytes([a]) for a in interesting]
    cases += [bytes([a, b]) for a in interesting for b in interesting]
    leads = [x for x in interesting if x >= 0xC0]
    conts = [0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0]
    cases += [bytes([a, b, c]) for a in leads for b in conts for c in conts]
    cases += [bytes([a, b, c, d]) for a in leads if a >= 0xE0 for b in conts for c in conts for d in conts]
    return cases


ASCII = bytes(1 + b % 127 for b in range(256))
HIGH = bytes(0x80 | b for b in range(256))
RANGES = [(0x80, 0x800), (0x800, 0xD800), (0xE000, 0x10000), (0x10000, 0x110000)]


def random_utf8(rng):
    """Mostly valid text of every length class, with ill-formed bytes mixed in,
    long enough to cross the vector loops' blocks."""
    parts = []
    for _ in range(rng.randrange(0, 40)):
        r = rng.random()
        if r < 0.3:
            parts.append(rng.randbytes(rng.randrange(1, 40)).translate(ASCII))
        elif r < 0.4:  # a run of one length class, as in non-Latin text
            lo, hi = rng.choice(RANGES)
            parts.append(''.join(chr(rng.randrange(lo, hi)) for _ in range(rng.randrange(2, 30))).encode('utf-8'))
        elif r < 0.85:
            lo, hi = rng.choice(RANGES)
            parts.append(chr(rng.randrange(lo, hi)).encode('utf-8'))
        else:
            parts.append(rng.randbytes(rng.randrange(1, 4)).translate(HIGH))
    data = b''.join(parts)
    if data and rng.random() < 0.3:  # cut a sequence short at the end
        data = data[:-1]
    return data


def random_utf16(rng):
    units = []
    for _ in range(rng.randrange(0, 60)):
        r = rng.random()
        if r < 0.4:
            units.append(rng.randrange(0, 0x80))
        elif r < 0.7:
            lo, hi = rng.choice(RANGES[:3])
            units.append(rng.randrange(lo, hi))
        elif r < 0.9:
            cp = rng.randrange(0x10000, 0x110000) - 0x10000
            units += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
        else:
            units.append(rng.randrange(0xD800, 0xE000))  # a surrogate, often unpaired
    return b''.join(u.to_bytes(2, 'little') for u in units)


def main():
    tool, level = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    rng = random.Random(20261222)
    inputs = [('8', c) for c in adversarial()]
    inputs += [('8', random_utf8(rng)) for _ in range(count)]
    inputs += [('16', random_utf16(rng)) for _ in range(count // 4)]
    inputs += [('16', rng.randbytes(2 * rng.randrange(0, 12))) for _ in range(count // 4)]

    stdin = ''.join(f'{kind} {data.hex()}\n' for kind, data in inputs)
    return compare(tool, level, inputs, stdin)


def compare(tool, level, inputs, stdin):
    result = subprocess.run([tool, level], input=stdin, capture_output=True, text=True, check=False)
    if result.returncode == 3:
        print(f'{level}: not on this processor')
        return 77
    if result.returncode != 0:
        print(result.stderr, file=sys.stderr)
        return 1
    outputs = result.stdout.split('\n')
    mismatches = 0
    for (kind, data), got in zip(inputs, outputs):
        if kind == '8':
            # The tool also says whether the input is well-formed.
            try:
                data.decode('utf-8')
                well_formed = '1'
            except UnicodeDecodeError:
                well_formed = '0'
            want = data.decode('utf-8', 'replace').encode('utf-16-le').hex() + ' ' + well_formed
        else:
            want = data.decode('utf-16-le', 'replace').encode('utf-8').hex()
        if got != want:
            mismatches += 1
            if mismatches <= 10:
                print(f'mismatch ({kind}): input {data.hex()} got {got} want {want}', file=sys.stderr)
    if len(outputs) < len(inputs):
        print('the tool answered fewer inputs than it was given', file=sys.stderr)
        return 1
    print(f'{level}: {len(inputs)} cases, {mismatches} mismatches')
    return 1 if mismatches else 0


if __name__ == '__main__':
    sys.exit(main())
