#!/usr/bin/env python3
"""Tests scripts/package.sh, copied into a project of stand-ins: a deps.sh
and a windows_tests.py, and a cmake, git and sha256sum on PATH that log how
they were called (cmake makes a workflow's packages as CPack would, git
tells a commit's time, sha256sum is the system's). It checks what a caller
sees:

- the packages are made by both workflows and the zip's tests run, from
  the project's root, and the eight of them (four .debs, two .ddebs, the
  source archive, the zip), no more, are gathered in build/packages (in
  place of what an earlier run left there) with SHA256SUMS holding the sum
  of each, from whatever directory the script is run;
- both workflows run with SOURCE_DATE_EPOCH the last commit's time, or the
  one the caller set;
- a failure of any step (the tools' installation, the commit's time, either
  workflow, the zip's tests, the gathering, the sums) ends the script with
  a non-zero status before any later step, and nothing is reported as
  done: no "Packages in" line and no SHA256SUMS.

Usage: package_script_test.py PACKAGE_SH
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

VERSION = '9.8.7'
# What the workflows make. An older version's .deb and CPack's own archive,
# also left in the build tree, are not packages of this release.
PACKAGE_FILES = [f'libqorva1_{VERSION}-1_amd64.deb', f'libqorva-dev_{VERSION}-1_amd64.deb',
                 f'libqorva-c1_{VERSION}-1_amd64.deb', f'libqorva-c-dev_{VERSION}-1_amd64.deb',
                 f'libqorva1-dbgsym_{VERSION}-1_amd64.ddeb', f'libqorva-c1-dbgsym_{VERSION}-1_amd64.ddeb',
                 f'qorva-{VERSION}.tar.gz']
PACKAGE_DECOYS = ['libqorva1_9.8.6-1_amd64.deb', 'libqorva1-dbgsym_9.8.6-1_amd64.ddeb',
                  f'qorva-{VERSION}-Linux.tar.gz']
WINDOWS_FILES = [f'qorva-{VERSION}-win64.zip']
WINDOWS_DECOYS = [f'qorva-{VERSION}-win64.7z']
ARTIFACTS = PACKAGE_FILES + WINDOWS_FILES
# Left out by the package workflow in the case 'a package is missing'.
MISSING = f'libqorva-c1-dbgsym_{VERSION}-1_amd64.ddeb'
# The last commit's time, as the stand-in git tells it, and one a caller sets.
COMMIT_TIME = '1700000000'
CALLER_TIME = '1234567890'

# Each stand-in logs "NAME ARGS" and the directory it ran in, and fails when
# PACKAGE_TEST_FAIL names its step. A workflow fails after it has made its
# packages, as when a package check fails.
DEPS = '''#!/bin/sh
echo "deps.sh $* in $PWD" >>"$PACKAGE_TEST_LOG"
[ "$PACKAGE_TEST_FAIL" = deps ] && exit 1
exit 0
'''
CMAKE = '''#!/usr/bin/env python3
import os, sys
with open(os.environ['PACKAGE_TEST_LOG'], 'a') as log:
    log.write('cmake ' + ' '.join(sys.argv[1:]) + ' in ' + os.getcwd() + '\\n')
    log.write('SOURCE_DATE_EPOCH=' + os.environ.get('SOURCE_DATE_EPOCH', '(unset)') + ' in ' + os.getcwd() + '\\n')
args = sys.argv[1:]
if len(args) != 3 or args[:2] != ['--workflow', '--preset']:
    sys.exit('stand-in cmake: unexpected arguments')
if not os.path.isfile('CMakePresets.json'):
    sys.exit('stand-in cmake: no CMakePresets.json here')
preset = args[2]
made = {'package': (%(package)r, %(package_decoys)r), 'package-windows-zip': (%(windows)r, %(windows_decoys)r)}
if preset not in made:
    sys.exit('stand-in cmake: no preset ' + preset)
fail = os.environ.get('PACKAGE_TEST_FAIL', '')
build = os.path.join('build', {'package-windows-zip': 'package-windows'}.get(preset, preset))
os.makedirs(build, exist_ok=True)
with open(os.path.join(build, 'CMakeCache.txt'), 'w') as f:
    f.write('CMAKE_PROJECT_NAME:STATIC=qorva\\nCMAKE_PROJECT_VERSION:STATIC=%(version)s\\n')
files, decoys = made[preset]
for name in files + decoys:
    if fail == 'missing' and name == %(missing)r:
        continue
    with open(os.path.join(build, name), 'w') as f:
        f.write(name + ' of run ' + os.environ['PACKAGE_TEST_RUN'] + '\\n')
sys.exit(1 if fail == preset else 0)
''' % {'package': PACKAGE_FILES, 'package_decoys': PACKAGE_DECOYS, 'windows': WINDOWS_FILES,
       'windows_decoys': WINDOWS_DECOYS, 'version': VERSION, 'missing': MISSING}
WINDOWS_TESTS = '''#!/bin/sh
echo "windows_tests.py $* in $PWD" >>"$PACKAGE_TEST_LOG"
[ "$PACKAGE_TEST_FAIL" = windows-tests ] && exit 1
exit 0
'''
GIT = '''#!/bin/sh
echo "git $* in $PWD" >>"$PACKAGE_TEST_LOG"
if [ "$*" = "log -1 --format=%%ct" ]; then
  [ "$PACKAGE_TEST_FAIL" = git ] && { echo "fatal: not a git repository" >&2; exit 128; }
  echo %s
fi
exit 0
''' % COMMIT_TIME
SHA256SUM = '''#!/bin/sh
echo "sha256sum $* in $PWD" >>"$PACKAGE_TEST_LOG"
[ "$PACKAGE_TEST_FAIL" = sha256sum ] && { echo "sha256sum: failed" >&2; exit 1; }
exec %s "$@"
'''

# name: (the step that fails, or None; the directory to run from, relative to
# the work directory; the script's path as given, relative to that; the
# caller's SOURCE_DATE_EPOCH, or None)
CASES = {
    'from the project root': (None, 'project', 'scripts/package.sh', None),
    'from another directory': (None, 'elsewhere', '../project/scripts/package.sh', None),
    'from scripts/': (None, 'project/scripts', './package.sh', None),
    'the caller sets SOURCE_DATE_EPOCH': (None, 'project', 'scripts/package.sh', CALLER_TIME),
    'the tools fail to install': ('deps', 'project', 'scripts/package.sh', None),
    'no commit to take the time of': ('git', 'project', 'scripts/package.sh', None),
    'the package workflow fails': ('package', 'project', 'scripts/package.sh', None),
    'the Windows workflow fails': ('package-windows-zip', 'project', 'scripts/package.sh', None),
    "the zip's tests fail": ('windows-tests', 'project', 'scripts/package.sh', None),
    'a package is missing': ('missing', 'project', 'scripts/package.sh', None),
    'the sums fail': ('sha256sum', 'project', 'scripts/package.sh', None),
}

# The steps in order, as logged: what a failure must stop.
STEPS = ['deps.sh base windows package', 'git log -1 --format=%ct', 'cmake --workflow --preset package',
         'cmake --workflow --preset package-windows-zip', 'windows_tests.py package-windows', 'sha256sum']
# The gathering, which fails on a missing package, follows the zip's tests
# and comes before the sums.
FAILED_STEP = {'deps': 0, 'git': 1, 'package': 2, 'package-windows-zip': 3, 'windows-tests': 4, 'missing': 4,
               'sha256sum': 5}


def write_tool(path, text):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    os.chmod(path, 0o755)


def run_case(fail, directory, script_path, epoch, *, script, work, run):
    project = os.path.join(work, 'project')
    os.makedirs(os.path.join(project, 'scripts'))
    os.makedirs(os.path.join(work, 'elsewhere'))
    shutil.copy2(script, os.path.join(project, 'scripts', 'package.sh'))
    write_tool(os.path.join(project, 'scripts', 'deps.sh'), DEPS)
    write_tool(os.path.join(project, 'scripts', 'windows_tests.py'), WINDOWS_TESTS)
    with open(os.path.join(project, 'CMakePresets.json'), 'w', encoding='utf-8') as f:
        f.write('{}\n')
    bin_dir = os.path.join(work, 'bin')
    os.makedirs(bin_dir)
    write_tool(os.path.join(bin_dir, 'cmake'), CMAKE)
    write_tool(os.path.join(bin_dir, 'git'), GIT)
    real_sha256sum = shutil.which('sha256sum')
    write_tool(os.path.join(bin_dir, 'sha256sum'), SHA256SUM % real_sha256sum)
    if fail is None:
        # What an earlier run gathered goes.
        os.makedirs(os.path.join(project, 'build', 'packages'))
        with open(os.path.join(project, 'build', 'packages', 'libqorva1_9.8.6-1_amd64.deb'), 'w') as f:
            f.write('an earlier run\n')
    log_path = os.path.join(work, 'log')
    open(log_path, 'w', encoding='utf-8').close()
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get('PATH', ''), PACKAGE_TEST_LOG=log_path,
               PACKAGE_TEST_RUN=run, PACKAGE_TEST_FAIL=fail or '')
    env.pop('SOURCE_DATE_EPOCH', None)
    if epoch is not None:
        env['SOURCE_DATE_EPOCH'] = epoch
    result = subprocess.run([script_path], cwd=os.path.join(work, directory), env=env,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
    output = result.stdout + result.stderr
    with open(log_path, encoding='utf-8') as f:
        log = f.read().splitlines()

    problems = []
    # The steps run, in order, from the project's root, up to the one that
    # fails and none after it.
    ran = []
    for line in log:
        command, _, where = line.rpartition(' in ')
        step = next((s for s in STEPS if command == s or s == 'sha256sum' and command.startswith('sha256sum ')), None)
        if step is None:
            continue
        ran.append(step)
        if step != 'sha256sum' and os.path.realpath(where) != os.path.realpath(project):
            problems.append(f'{command!r} ran in {where}, not in the project\'s root')
    expected_steps = STEPS if fail is None else STEPS[:FAILED_STEP[fail] + 1]
    if epoch is not None:
        # The caller's time stands: no commit's time is asked for.
        expected_steps = [s for s in expected_steps if not s.startswith('git ')]
    if ran != expected_steps:
        problems.append(f'steps {ran}, expected {expected_steps}')
    # Each workflow that ran saw the packages' date.
    dates = [line.rpartition(' in ')[0] for line in log if line.startswith('SOURCE_DATE_EPOCH=')]
    workflows = sum(1 for s in ran if s.startswith('cmake '))
    wanted = f'SOURCE_DATE_EPOCH={epoch or COMMIT_TIME}'
    if dates != [wanted] * workflows:
        problems.append(f'the workflows ran with {dates}, expected {wanted} for each of {workflows}')

    out = os.path.join(project, 'build', 'packages')
    sums_path = os.path.join(out, 'SHA256SUMS')
    if fail is not None:
        if result.returncode == 0:
            problems.append('exit status 0 after a failed step')
        if 'Packages in' in output:
            problems.append('the packages were reported as done')
        if os.path.exists(sums_path):
            problems.append('SHA256SUMS was written')
    else:
        if result.returncode != 0:
            problems.append(f'exit status {result.returncode}, expected 0')
        if f'Packages in build/packages' not in output:
            problems.append('no "Packages in build/packages" line')
        gathered = sorted(os.listdir(out)) if os.path.isdir(out) else []
        if gathered != sorted(ARTIFACTS + ['SHA256SUMS']):
            problems.append(f'build/packages holds {gathered}, expected {sorted(ARTIFACTS + ["SHA256SUMS"])}')
        sums = {}
        for name in ARTIFACTS:
            path = os.path.join(out, name)
            if not os.path.isfile(path):
                continue
            with open(path, 'rb') as f:
                data = f.read()
            if data != f'{name} of run {run}\n'.encode():
                problems.append(f'{name} is not the one this run made: {data!r}')
            sums[name] = hashlib.sha256(data).hexdigest()
        listed = {}
        if os.path.isfile(sums_path):
            with open(sums_path, encoding='utf-8') as f:
                for line in f.read().splitlines():
                    digest, _, name = line.partition('  ')
                    listed[name] = digest
        unlisted = sorted(set(ARTIFACTS) - set(listed))
        if unlisted:
            problems.append(f'SHA256SUMS leaves out {unlisted}')
        wrong = sorted(name for name in listed if listed[name] != sums.get(name))
        if wrong:
            problems.append(f'SHA256SUMS has wrong sums or extra names: {wrong}')
    if problems:
        problems.append('log:\n    ' + '\n    '.join(log))
        problems.append(f'output of package.sh (status {result.returncode}):\n{output}')
    return problems


def main():
    (script,) = sys.argv[1:]
    script = os.path.abspath(script)
    failed = 0
    for number, (name, case) in enumerate(CASES.items()):
        with tempfile.TemporaryDirectory(prefix='package_script_test.') as work:
            problems = run_case(*case, script=script, work=work, run=f'{os.getpid()}.{number}')
        print(f'{"FAIL" if problems else "ok"}: {name}')
        for problem in problems:
            print(f'  {problem}')
        failed += bool(problems)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
