#!/usr/bin/env bash
# Runs a test's command with a home of its own, as the GoogleTest suites run theirs
# (tests/support/temporary_home.h): kmtool, the stand-in, the test browser and the library
# keep what they store there, not in the user's home. The folder is removed when the
# command has ended; a signal sent to this script goes on to the command, and the script
# exits with the command's status (128 + the signal's number when a signal ended it). A run
# killed outright (SIGKILL, as CTest's time-out ends a test) takes its command with it and
# leaves its folder, which it held locked: the next run, this script's or a suite's,
# removes the folders that no run holds any more.
#   in_temporary_home.sh COMMAND [ARGUMENTS...]
set -uo pipefail
tmp=${TMPDIR:-/tmp}

for stale in "$tmp"/km-test-home-[0-9]*-??????; do
  if [ -d "$stale" ] && [ ! -L "$stale" ] && [ -O "$stale" ]; then
    (exec 8<"$stale" && flock -n 8 && [ "$stale" -ef /dev/fd/8 ] && rm -rf "$stale") 2>/dev/null
  fi
done

# The folder is this run's once it is locked and still there: a sweep of another run may
# have taken it between its making and the lock.
home=
for _ in {1..100}; do
  home=$(mktemp -d "$tmp/km-test-home-$$-XXXXXX") || exit 1
  lock=
  exec {lock}<"$home" && flock -n "$lock" && [ "$home" -ef "/dev/fd/$lock" ] && break
  [ -n "$lock" ] && exec {lock}<&-
  home=
done
[ -n "$home" ] || { echo "in_temporary_home.sh: cannot make a home in $tmp" >&2; exit 1; }

# A signal that comes before the command has started goes to it once it has.
pending=
interrupted=
# shellcheck disable=SC2317  # called by the traps below
pass_on() {
  interrupted=1
  if [ -n "${!:-}" ]; then
    kill -"$1" "$!" 2>/dev/null
  else
    pending=$1
  fi
}
trap 'pass_on INT' INT
trap 'pass_on QUIT' QUIT
trap 'pass_on TERM' TERM
trap 'pass_on HUP' HUP
trap 'rm -rf "$home"' EXIT
# A command started in the background gets SIGINT and SIGQUIT ignored: env gives them back,
# so that a Ctrl-C passed on ends it. setpriv ends it with this script if the script is
# killed outright. The lock stays with this script: what the command leaves running does
# not keep the folder.
HOME="$home" KM_TEST_HOME="$home" setpriv --pdeathsig KILL env --default-signal=INT,QUIT "$@" {lock}<&- &
child=$!
[ -n "$pending" ] && kill -"$pending" "$child" 2>/dev/null
# A trapped signal ends the wait early (its status then is 128 + that signal): wait again
# until the command's own status comes.
while :; do
  interrupted=
  wait "$child"
  status=$?
  [ -z "$interrupted" ] && break
  kill -0 "$child" 2>/dev/null || { wait "$child"; status=$?; break; }
done
exit "$status"
