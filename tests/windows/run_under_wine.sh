#!/usr/bin/env bash
# Runs a Windows GoogleTest program under wine on a pseudo terminal (which wine turns into
# the program's console) and judges it by the report the program writes: wine may end
# with status 0 without having run the program at all (a 32-bit program on a 64-bit-only
# wine, say), so no report, or one with failures, is a failure.
# Usage: run_under_wine.sh PROGRAM.exe [gtest arguments...]
set -uo pipefail
# Wine has a WNASPI32.DLL of its own, which it would load in place of the virtual
# recorders' library even from a full path: the library a test names is the one it gets.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}wnaspi32=n"
program="$1"
shift
report="$(mktemp -d)/report.xml"
trap 'rm -rf "$(dirname "$report")"' EXIT
log="$(dirname "$report")/output.txt"
script -qec "wine '$program' --gtest_color=no --gtest_output='xml:$(winepath -w "$report" 2>/dev/null || echo "$report")' $*" "$log" >/dev/null 2>&1
status=$?
# The console output, with the terminal's cursor sequences taken out, for the failure log.
sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "$log" | grep -v '^\[ *\(RUN\|OK\) ' || true
if [ ! -s "$report" ]; then
  echo "$program: no test report (status $status): the program did not run" >&2
  exit 1
fi
summary="$(grep -m1 '<testsuites' "$report")"
echo "$summary"
grep -q ' failures="0"' <<<"$summary" && grep -q ' errors="0"' <<<"$summary" && [ "$status" -eq 0 ]
