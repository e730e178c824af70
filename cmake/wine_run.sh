#!/bin/sh
# Runs a command of Wine's in the build's own Wine prefix: as the
# cross-compiling emulator (the toolchain file puts the prefix and wine before
# each of the build's Windows programs), and for the test run's Wine server
# (scripts/windows_tests.py). Builds side by side, and the user's ~/.wine,
# then never share a Wine server or race to create one prefix.
# Usage: wine_run.sh PREFIX COMMAND [ARGUMENTS...]
# Wine creates the prefix on first use.
#
# A program (COMMAND is wine, the next word a .exe file) passes only when it
# says so, not by its exit status alone: under Wine a process whose thread
# died (of a stack overflow while an exception was raised, say) ends with
# status 0 once its other threads end. So, besides exiting with 0:
# - a GoogleTest program (found by GoogleTest's flag names in the file) must
#   leave the XML report that GoogleTest writes once its run is over (asked
#   for here through GTEST_OUTPUT), with at least one test run and no failure
#   or error. Of a --gtest_repeat run, the last finished round's report is
#   what is read. --gtest_list_tests and --help run no test and need none;
#   a --gtest_output of the caller's would take the report elsewhere, and
#   fails the run.
# - any other program must end its standard output with a line that matches
#   QORVA_LAST_LINE (an extended regular expression for the whole line; a CR
#   before the LF is dropped first), or its caller checks the whole output
#   itself and says so with QORVA_OUTPUT_CHECKED=1. With neither, it fails.
# A program that exits with status 0 and fails these ends this script with
# status 1, and a line on standard error saying why; any other status is
# passed on as it is. Other commands' statuses are passed on unjudged.
prefix=$1
shift
# A new prefix would offer to install Mono and Gecko, which nothing here uses;
# Wine's debug channels stay quiet unless the caller asks for them.
WINEPREFIX=$prefix
WINEDEBUG=${WINEDEBUG--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES-mscoree,mshtml=}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

program=${2-}
case $program in
  *.exe | *.EXE) ;;
  *) exec "$@" ;;
esac
if [ ! -f "$program" ]; then
  exec "$@"
fi
me=wine_run.sh

fail() {
  echo "$me: $program: $1" >&2
  exit 1
}

if grep -q -a -F -e gtest_output "$program"; then
  for word in "$@"; do
    case $word in
      --gtest_list_tests | --help | -h | '-?' | /?) exec "$@" ;;
      --gtest_output*) fail "the report goes where this script reads it: give no --gtest_output" ;;
    esac
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/wine_run.XXXXXX") || exit 1
  trap 'rm -rf "$work"' EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT
  # Wine maps the host's / to drive Z:.
  GTEST_OUTPUT=xml:Z:$(printf '%s' "$work/report.xml" | sed 's|/|\\|g')
  export GTEST_OUTPUT
  "$@"
  status=$?
  if [ "$status" -ne 0 ]; then
    exit "$status"
  fi
  if [ ! -f "$work/report.xml" ]; then
    fail "exited with 0, but GoogleTest wrote no report: the run ended before its end"
  fi
  summary=$(grep -m 1 -e '<testsuites ' "$work/report.xml")
  tests=$(printf '%s\n' "$summary" | sed -n 's/.* tests="\([0-9]*\)".*/\1/p')
  case $summary in
    *' failures="0" '*' errors="0" '*) ;;
    *) fail "exited with 0, but GoogleTest reported failures: $summary" ;;
  esac
  if [ -z "$tests" ] || [ "$tests" -eq 0 ]; then
    fail "exited with 0, but GoogleTest ran no test: $summary"
  fi
  exit 0
fi

if [ "${QORVA_OUTPUT_CHECKED-}" = 1 ]; then
  exec "$@"
fi
if [ -z "${QORVA_LAST_LINE-}" ]; then
  "$@"
  status=$?
  if [ "$status" -ne 0 ]; then
    exit "$status"
  fi
  fail "exited with 0, but nothing says how it ends when it ran to its end (QORVA_LAST_LINE) or that its output is checked (QORVA_OUTPUT_CHECKED=1)"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/wine_run.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
# The output is passed on as it comes, and kept to read its last line.
{
  "$@"
  echo $? >"$work/status"
} | tee "$work/stdout"
status=$(cat "$work/status" 2>/dev/null)
if [ -z "$status" ]; then
  fail "its exit status was lost"
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi
last=$(tail -n 1 "$work/stdout" | tr -d '\r')
if ! printf '%s\n' "$last" | grep -q -x -E -e "$QORVA_LAST_LINE"; then
  fail "exited with 0, but its last line [$last] is not [$QORVA_LAST_LINE]: the run ended before its end"
fi
exit 0
