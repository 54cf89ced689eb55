#!/usr/bin/env bash
# Runs a test's command with a home of its own, as the GoogleTest suites run theirs
# (tests/support/temporary_home.h): kmtool, the stand-in, the test browser and the library
# keep what they store there, not in the user's home. The folder is removed when the
# command has ended, whatever its end; a signal meant for the test goes on to it.
#   in_temporary_home.sh COMMAND [ARGUMENTS...]
set -uo pipefail
home=$(mktemp -d "${TMPDIR:-/tmp}/km-test-home-XXXXXX") || exit 1
child=
pass_on() { [ -n "$child" ] && kill -"$1" "$child" 2>/dev/null; }
trap 'pass_on TERM' TERM
trap 'pass_on INT' INT
trap 'pass_on HUP' HUP
trap 'rm -rf "$home"' EXIT
HOME="$home" KM_TEST_HOME="$home" "$@" &
child=$!
status=0
wait "$child" || status=$?
# A trapped signal ends the wait early: wait again while the command still runs.
while kill -0 "$child" 2>/dev/null; do
  status=0
  wait "$child" || status=$?
done
exit "$status"
