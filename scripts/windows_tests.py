#!/usr/bin/env python3
"""Runs the tests of a Windows preset under Wine, so that a lost Wine server
cannot fail a good run.

Under load Wine 8 now and then loses its server ("wine client error:0:
recvmsg: Connection reset by peer"), and whichever test was talking to it at
that moment fails. So one persistent server runs in the build's own Wine
prefix for the whole run (none starts or stops between tests), and a test
that failed with "wine client error" in its output runs once more, alone.
Any other failure fails the run, as does a second failure of a test run
again.

Usage: windows_tests.py [--source-dir DIR] PRESET

PRESET names a test preset of DIR (default: this project's tree) whose build
tree is DIR/build/PRESET, as the presets lay it out, configured with the
mingw-w64 toolchain file: its cache names the Wine prefix and program
(QORVA_WINEPREFIX, QORVA_WINE). Wine's commands run through the same
cmake/wine_run.sh as the tests; ctest and wineserver are the ones on PATH.
Exit status: 0 when every test passed, the first time or when run again; 1
when one did not; 2 for a bad command line or a build tree without Wine.
"""
import argparse
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

MARKER = 'wine client error'
NAME = os.path.basename(__file__)
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_RUN = os.path.join(ROOT, 'cmake', 'wine_run.sh')


def say(message):
    print(f'{NAME}: {message}', flush=True)


def run(command, **kwargs):
    print('::: ' + ' '.join(shlex.quote(word) for word in command), flush=True)
    return subprocess.run(command, check=False, **kwargs).returncode


def cache_value(build, name):
    try:
        with open(os.path.join(build, 'CMakeCache.txt'), encoding='utf-8') as cache:
            for line in cache:
                key, _, value = line.rstrip('\n').partition('=')
                if key.split(':')[0] == name:
                    return value
    except FileNotFoundError:
        pass
    return ''


def failed_list(build):
    """Where ctest lists the failed tests of its last run, for --rerun-failed."""
    return os.path.join(build, 'Testing', 'Temporary', 'LastTestsFailed.log')


def failed_tests(build):
    try:
        with open(failed_list(build), encoding='utf-8') as listing:
            return [line.rstrip('\n').partition(':')[2] for line in listing if line.strip()]
    except FileNotFoundError:
        return []


def test_outputs(junit):
    """Each test's output (standard output and error) by name."""
    try:
        cases = ET.parse(junit).getroot().iter('testcase')
    except (OSError, ET.ParseError) as error:
        say(f'cannot read the tests\' output from {junit}: {error}')
        return {}
    return {case.get('name'): case.findtext('system-out') or '' for case in cases}


def exact_regex(name):
    """A ctest -R expression that matches the one test NAME."""
    return '^' + re.sub(r'([\\^$.|?*+()\[\]])', r'\\\1', name) + '$'


def run_tests(source, build, preset, work):
    ctest = ['ctest', '--preset', preset]
    # A list left by an earlier run would name tests that did not fail in
    # this one.
    if os.path.exists(failed_list(build)):
        os.remove(failed_list(build))
    junit = os.path.join(work, 'tests.xml')
    # Wine's message tends to end a test's output: where ctest cuts a long
    # one, it keeps both ends.
    status = run(ctest + ['--output-junit', junit, '--test-output-truncation', 'middle'], cwd=source)
    if status == 0:
        return 0
    failed = failed_tests(build)
    if not failed:
        say(f'ctest failed (status {status}) and named no failed test')
        return 1

    outputs = test_outputs(junit)
    lost = [name for name in failed if MARKER in outputs.get(name, '')]
    broken = [name for name in failed if name not in lost]
    if broken:
        say(f'failed without "{MARKER}" in the output, not run again: {", ".join(broken)}')
    if lost:
        say(f'failed with "{MARKER}" in the output (Wine lost its server), run again alone, once: '
            f'{", ".join(lost)}')
    again = []
    for name in lost:
        passed = run(ctest + ['-R', exact_regex(name), '-j', '1'], cwd=source) == 0
        again.append(f'{name} ({"passed" if passed else "failed again"})')
        if not passed:
            broken.append(name)
    if again:
        say(f'run again after "{MARKER}": {", ".join(again)}')
    if broken:
        say(f'failed: {", ".join(broken)}')
        return 1
    say('every test passed, some only when run again')
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--source-dir', default=ROOT,
                        help='the tree with the presets (default: this project)')
    parser.add_argument('preset', help='the test preset, whose build tree is SOURCE_DIR/build/PRESET')
    args = parser.parse_args()
    source = os.path.abspath(args.source_dir)
    build = os.path.join(source, 'build', args.preset)
    prefix, wine = cache_value(build, 'QORVA_WINEPREFIX'), cache_value(build, 'QORVA_WINE')
    if not prefix or not wine:
        say(f'{build} names no Wine (QORVA_WINEPREFIX, QORVA_WINE in CMakeCache.txt): configure it first')
        return 2

    # ctest is killed with the script (subprocess.run kills its child when
    # interrupted), and ending the server below ends its tests' Wine
    # processes.
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(128 + signum))
    in_prefix = [WINE_RUN, prefix]
    os.makedirs(prefix, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix='windows_tests.') as work:
        # A server left in this prefix by an interrupted run would keep a new
        # persistent one from starting.
        subprocess.run(in_prefix + ['wineserver', '-k'], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        # Wine's own processes, the server and those that boot starts
        # (services, devices, the desktop), live as long as the server and
        # hold the streams they were started with. Started here they hold a
        # file: not this script's output, which a caller may read to its end,
        # nor the first test's, which ctest would then wait on until its
        # timeout.
        session_log = os.path.join(work, 'wine.log')
        say(f'one Wine server for the whole run, in {prefix}')
        with open(session_log, 'w', encoding='utf-8') as log:
            streams = {'stdin': subprocess.DEVNULL, 'stdout': log, 'stderr': log}
            status = run(in_prefix + ['wineserver', '-p'], **streams)
            if status == 0:
                status = run(in_prefix + [wine, 'wineboot'], **streams)
        try:
            if status != 0:
                with open(session_log, encoding='utf-8') as log:
                    sys.stdout.write(log.read())
                say(f'Wine did not start (status {status})')
                return 1
            return run_tests(source, build, args.preset, work)
        finally:
            # No server to end means the persistent one was lost on the way:
            # its clients may then hang until their timeout, and say nothing.
            ended = run(in_prefix + ['wineserver', '-k'], stdin=subprocess.DEVNULL)
            if ended != 0:
                say(f'no Wine server was left to end (status {ended}): it was lost during the run')


if __name__ == '__main__':
    sys.exit(main())
