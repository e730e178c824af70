#!/usr/bin/env python3
"""Tests how cmake/wine_run.sh, the emulator of the Windows builds, judges a
program, with a stand-in wine that plays what the program would do: under
Wine an exit status of 0 may come from a program that died, so a program
passes only when it also says so (a GoogleTest program by its XML report, any
other by its last line of output or its caller's word), and any other status
is passed on as it is. The real death, under the real Wine, is
tests/wine/check_reported_failed.cmake's.

Usage: wine_run_test.py WINE_RUN_SH
"""
import json
import os
import subprocess
import sys
import tempfile

# The stand-in wine: runs the program file, which holds what to do as JSON
# ("gtest_output" in it marks a GoogleTest program, as GoogleTest's flag
# names do in a real one). The report goes where GTEST_OUTPUT names it, a
# Windows path on drive Z:, as Wine maps the host's /.
FAKE_WINE = r'''#!/usr/bin/env python3
import json, os, sys
with open(sys.argv[1], encoding='utf-8') as f:
    plan = json.load(f)
for line in plan.get('out', []):
    sys.stdout.write(line)
if 'report' in plan:
    where = os.environ.get('GTEST_OUTPUT', '')
    if not where.startswith('xml:Z:\\'):
        print('GTEST_OUTPUT is not an XML report on drive Z: ' + where, file=sys.stderr)
        sys.exit(99)
    with open(where[len('xml:Z:'):].replace('\\', '/'), 'w', encoding='utf-8') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n' + plan['report'] + '\n</testsuites>\n')
sys.exit(plan.get('status', 0))
'''


def report(tests, failures=0, errors=0):
    return (f'<testsuites tests="{tests}" failures="{failures}" disabled="0" errors="{errors}" time="0" '
            f'timestamp="2026-01-01T00:00:00.000" name="AllTests">')


GTEST = {'gtest': True}
# name: (what the program does, its arguments, the environment, the status
# expected, text that standard error must hold (None: nothing from the
# script))
CASES = {
    'GoogleTest: all passed': (dict(GTEST, report=report(3)), [], {}, 0, None),
    'GoogleTest: exit 0, no report (died)': (dict(GTEST), [], {}, 1, 'GoogleTest wrote no report'),
    'GoogleTest: exit 0, a failure reported': (dict(GTEST, report=report(3, failures=1)), [], {}, 1,
                                               'GoogleTest reported failures'),
    'GoogleTest: exit 0, an error reported': (dict(GTEST, report=report(3, errors=1)), [], {}, 1,
                                              'GoogleTest reported failures'),
    'GoogleTest: exit 0, no test ran': (dict(GTEST, report=report(0)), ['--gtest_filter=None.Such'], {}, 1,
                                        'GoogleTest ran no test'),
    'GoogleTest: a failing status passed on': (dict(GTEST, report=report(3, failures=1), status=1), [], {}, 1,
                                               None),
    'GoogleTest: another status passed on': (dict(GTEST, status=77), [], {}, 77, None),
    'GoogleTest: a list of tests needs no report': (dict(GTEST), ['--gtest_list_tests'], {}, 0, None),
    'GoogleTest: the caller\'s own report refused': (dict(GTEST, report=report(1)), ['--gtest_output=xml:x.xml'],
                                                     {}, 1, 'give no --gtest_output'),
    'plain: exit 0, nothing said how it ends': (dict(out=['done\n']), [], {}, 1, 'QORVA_LAST_LINE'),
    'plain: the last line as expected, CRLF': (dict(out=['first\r\n', '12 checks passed\r\n']), [],
                                               {'QORVA_LAST_LINE': '[0-9]+ checks passed'}, 0, None),
    'plain: the last line without its LF': (dict(out=['first\n', 'done']), [], {'QORVA_LAST_LINE': 'done'}, 0,
                                            None),
    'plain: exit 0 before its last line (died)': (dict(out=['started\n']), [], {'QORVA_LAST_LINE': 'done'}, 1,
                                                  'its last line [started] is not [done]'),
    'plain: the line matched whole only': (dict(out=['not done yet\n']), [], {'QORVA_LAST_LINE': 'done'}, 1,
                                           'is not [done]'),
    'plain: exit 0 with no output': (dict(), [], {'QORVA_LAST_LINE': 'done'}, 1, 'is not [done]'),
    'plain: a failing status passed on': (dict(out=['done\n'], status=2), [], {'QORVA_LAST_LINE': 'done'}, 2, None),
    'plain: the caller checks the output': (dict(out=['anything\n']), [], {'QORVA_OUTPUT_CHECKED': '1'}, 0, None),
    'plain: the caller checks, a status passed on': (dict(status=3), [], {'QORVA_OUTPUT_CHECKED': '1'}, 3, None),
}


def main():
    wine_run = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix='wine_run_test.') as work:
        wine = os.path.join(work, 'wine')
        with open(wine, 'w', encoding='utf-8') as f:
            f.write(FAKE_WINE)
        os.chmod(wine, 0o755)
        env = {k: v for k, v in os.environ.items()
               if k not in ('QORVA_LAST_LINE', 'QORVA_OUTPUT_CHECKED', 'GTEST_OUTPUT')}
        for name, (plan, args, extra_env, expected, message) in CASES.items():
            program = os.path.join(work, 'program.exe')
            text = dict(plan)
            if text.pop('gtest', False):
                text['flags'] = 'gtest_output gtest_filter'
            with open(program, 'w', encoding='utf-8') as f:
                json.dump(text, f)
            run = subprocess.run([wine_run, os.path.join(work, 'prefix'), wine, program] + args,
                                 env=dict(env, **extra_env), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 check=False)
            out, err = run.stdout.decode(), run.stderr.decode()
            wrong = []
            if run.returncode != expected:
                wrong.append(f'status {run.returncode}, expected {expected}')
            if out != ''.join(plan.get('out', [])):
                wrong.append(f'standard output {out!r}, expected the program\'s own')
            if message is None and err:
                wrong.append(f'standard error {err!r}, expected nothing')
            if message is not None and message not in err:
                wrong.append(f'standard error {err!r} does not say {message!r}')
            print(f'{name}: {"ok" if not wrong else "; ".join(wrong)}')
            if wrong:
                failures.append(name)
        # Other commands (the test run's Wine server, say) are run as they are.
        for command, expected in (['sh', '-c', 'exit 0'], 0), (['sh', '-c', 'exit 5'], 5):
            status = subprocess.call([wine_run, os.path.join(work, 'prefix')] + command, env=env)
            print(f'{" ".join(command)}: {"ok" if status == expected else f"status {status}, expected {expected}"}')
            if status != expected:
                failures.append(' '.join(command))
    if failures:
        print(f'{len(failures)} failed: {", ".join(failures)}')
        return 1
    print('all passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
