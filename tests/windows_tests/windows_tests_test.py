#!/usr/bin/env python3
"""Tests scripts/windows_tests.py against a project of stand-in tests
(fixture/), with a stand-in wineserver and wine that only log how they were
called:

- a test that failed with "wine client error" in its output runs once more,
  alone, after the others, and the run passes if it then passes, and fails
  if it fails again;
- a test that failed otherwise is not run again, and the run fails;
- the Wine server is started, persistent, and Wine booted, in the build's
  own prefix before any test, and the server ended after the last, whether
  the run passed or failed.

Usage: windows_tests_test.py WINDOWS_TESTS_PY CTEST CMAKE
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# Each logs its command line and the Wine variables the wrapper sets. With
# WINDOWS_TESTS_NO_SERVER set, wineserver -k finds no server, as when the
# persistent one was lost.
FAKE = '''#!/bin/sh
echo "{name} $* WINEDLLOVERRIDES=$WINEDLLOVERRIDES WINEPREFIX=$WINEPREFIX" >>"$WINDOWS_TESTS_EVENTS"
[ "{name} $1" = "wineserver -k" ] && [ -n "$WINDOWS_TESTS_NO_SERVER" ] && exit 1
exit 0
'''

# name: (the fixture's tests as NAME=KIND, the exit status expected, how many
# times each test runs, lines the script's output must have[, the failed tests
# an earlier run left listed in the build tree[, whether the server is lost]])
CASES = {
    'all pass': (['first=pass', 'second=pass'], 0, {'first': 1, 'second': 1}, []),
    # The decoy matches the flaky test's name read as a regular expression:
    # only the flaky test may run again.
    'lost server, then passes': (
        ['Suite.pass=pass', 'Suite.flaky/0=lost_once', 'SuiteXflaky/0=pass'], 0,
        {'Suite.pass': 1, 'Suite.flaky/0': 2, 'SuiteXflaky/0': 1},
        ['(Wine lost its server), run again alone, once: Suite.flaky/0',
         'run again after "wine client error": Suite.flaky/0 (passed)']),
    'lost server after a long output': (
        ['long=long_lost_once'], 0, {'long': 2}, ['run again after "wine client error": long (passed)']),
    'lost server twice': (
        ['lost_a=lost', 'lost_b=lost', 'pass=pass'], 1, {'lost_a': 2, 'lost_b': 2, 'pass': 1},
        ['(Wine lost its server), run again alone, once: lost_a, lost_b',
         'run again after "wine client error": lost_a (failed again), lost_b (failed again)',
         'failed: lost_a, lost_b']),
    'other failure': (
        ['broken=fail', 'pass=pass'], 1, {'broken': 1, 'pass': 1},
        ['failed without "wine client error" in the output, not run again: broken', 'failed: broken']),
    'other failure beside a lost server': (
        ['broken=fail', 'flaky=lost_once'], 1, {'broken': 1, 'flaky': 2},
        ['failed without "wine client error" in the output, not run again: broken',
         'run again after "wine client error": flaky (passed)', 'failed: broken']),
    # ctest fails with no test to blame; an earlier run's list does not count.
    'no tests': ([], 1, {}, ['and named no failed test'], '1:earlier\n'),
    # Said, not counted: the tests decide.
    'server lost': (['pass=pass'], 0, {'pass': 1}, ['no Wine server was left to end (status 1)'], None, True),
}


def check_events(events, runs, prefix):
    """What is wrong with the order of the server's and the tests' events."""
    problems = []
    wine = [i for i, event in enumerate(events) if event.startswith('wine')]
    starts = [i for i, event in enumerate(events) if event.startswith('start ')]
    ends = [i for i, event in enumerate(events) if event.startswith('end ')]
    persistent = [i for i in wine if events[i].startswith('wineserver -p ')]
    boot = [i for i in wine if events[i].startswith('wine wineboot ')]
    if len(persistent) != 1:
        problems.append(f'{len(persistent)} persistent servers started')
    elif len(boot) != 1 or boot[0] < persistent[0]:
        problems.append('Wine was not booted once, after the server started')
    elif starts and boot[0] > starts[0]:
        problems.append('Wine was booted after a test started')
    if not events or not events[-1].startswith('wineserver -k '):
        problems.append('the server was not ended after the last test')
    for i in wine:
        if not events[i].endswith(f' WINEDLLOVERRIDES=mscoree,mshtml= WINEPREFIX={prefix}'):
            problems.append(f'{events[i]!r}: not run as wine_run.sh runs it, in the build\'s prefix {prefix}')
    first_ends = {}
    for i in ends:
        first_ends.setdefault(events[i], i)
    last_first_end = max(first_ends.values(), default=-1)
    seen = {}
    for i in starts:
        name = events[i][len('start '):]
        seen[name] = seen.get(name, 0) + 1
        if seen[name] == 1:
            continue
        # A test run again starts after every first run has ended, and ends
        # before any other test starts.
        if i < last_first_end:
            problems.append(f'{name} ran again before the first round of tests ended')
        if i + 1 >= len(events) or events[i + 1] != f'end {name}':
            problems.append(f'{name} did not run again alone')
    counted = {name: seen.get(name, 0) for name in runs}
    if counted != runs:
        problems.append(f'runs {counted}, expected {runs}')
    return problems


def run_case(tests, status, runs, lines, stale=None, server_lost=False, *, script, tools, work):
    source = os.path.join(work, 'fixture')
    shutil.copytree(os.path.join(HERE, 'fixture'), source)
    events_path = os.path.join(work, 'events.log')
    open(events_path, 'w', encoding='utf-8').close()
    bin_dir = os.path.join(work, 'bin')
    env = dict(os.environ, WINDOWS_TESTS_EVENTS=events_path,
               PATH=os.pathsep.join([bin_dir] + tools + [os.environ.get('PATH', '')]))
    for variable in ('WINEDEBUG', 'WINEDLLOVERRIDES', 'WINEPREFIX', 'WINDOWS_TESTS_NO_SERVER'):
        env.pop(variable, None)
    if server_lost:
        env['WINDOWS_TESTS_NO_SERVER'] = '1'
    os.makedirs(bin_dir)
    for name in ('wine', 'wineserver'):
        with open(os.path.join(bin_dir, name), 'w', encoding='utf-8') as f:
            f.write(FAKE.format(name=name))
        os.chmod(os.path.join(bin_dir, name), 0o755)
    configure = subprocess.run(['cmake', '--preset', 'fixture', f'-DPYTHON={sys.executable}',
                                f'-DQORVA_WINE={os.path.join(bin_dir, "wine")}',
                                f'-DEVENTS={events_path}', '-DTESTS=' + ';'.join(tests)],
                               cwd=source, env=env, capture_output=True, text=True, check=False)
    if configure.returncode != 0:
        return [f'the fixture did not configure:\n{configure.stdout}{configure.stderr}']
    if stale is not None:
        listing = os.path.join(source, 'build', 'fixture', 'Testing', 'Temporary')
        os.makedirs(listing)
        with open(os.path.join(listing, 'LastTestsFailed.log'), 'w', encoding='utf-8') as f:
            f.write(stale)
    result = subprocess.run([sys.executable, script, '--source-dir', source, 'fixture'], env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
    output = result.stdout + result.stderr
    problems = []
    if result.returncode != status:
        problems.append(f'exit status {result.returncode}, expected {status}')
    for line in lines:
        if line not in output:
            problems.append(f'no line with {line!r} in the output')
    with open(events_path, encoding='utf-8') as f:
        events = f.read().splitlines()
    prefix = os.path.join(source, 'build', 'fixture', 'wineprefix')
    problems += check_events(events, runs, prefix)
    if not os.path.isdir(prefix):
        problems.append(f'the prefix {prefix} was not made')
    if problems:
        problems.append('events:\n  ' + '\n  '.join(events))
        problems.append(f'output of windows_tests.py:\n{output}')
    return problems


def main():
    script, ctest, cmake = sys.argv[1:]
    tools = list(dict.fromkeys(os.path.dirname(os.path.abspath(tool)) for tool in (ctest, cmake)))
    failed = 0
    for name, case in CASES.items():
        with tempfile.TemporaryDirectory(prefix='windows_tests_test.') as work:
            problems = run_case(*case, script=script, tools=tools, work=work)
        print(f'{"FAIL" if problems else "ok"}: {name}')
        for problem in problems:
            print(f'  {problem}')
        failed += bool(problems)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
