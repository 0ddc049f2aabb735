#!/bin/sh
# Runs the commands of a guide's "First steps" section, as a reader would
# type them, so that the guide cannot go stale: every block of ```sh between
# that heading and the next one, in order, in one shell that stops at the
# first failure, in an empty directory, with the build's programs first on
# PATH. Then checks what they left. Run it in a private network namespace
# (tests/tools/isolated): the simulated fleet binds the command port.
#
#   first_steps_test.sh GUIDE BIN_DIR...
set -eu
guide=$1
shift
[ -n "${TARV_PRIVATE_NETNS:-}" ] || { echo "run it in tests/tools/isolated" >&2; exit 2; }
for dir in "$@"; do PATH=$dir:$PATH; done
export PATH

work=$(mktemp -d /tmp/tarv-first-steps-XXXXXX)
trap 'rm -rf "$work"' EXIT
awk '
  /^## / { inside = ($0 == "## First steps") }
  inside && /^```sh$/ { code = 1; next }
  inside && /^```$/ { code = 0; next }
  inside && code { print }
' "$guide" >"$work/steps.sh"
[ -s "$work/steps.sh" ] || { echo "no commands in the First steps of $guide" >&2; exit 1; }
echo "--- the guide's commands:"
cat "$work/steps.sh"
echo "--- what they did:"
cd "$work"
status=0
sh -eu -c '. ./steps.sh
  # What the guide left, as the reader would see it.
  tarv-fleet --json units > units.json
  tarv-fleet --json alarms > alarms.json
  kill $!
  wait $!' || status=$?
[ $status -eq 0 ] || { echo "FAIL: the commands ended with status $status" >&2; exit 1; }
grep -o '"name":"sim-[0-9]*"' units.json | sort -u | wc -l | grep -qx 50 || { echo "FAIL: not 50 units: $(cat units.json)" >&2; exit 1; }
silent=$(grep -o '"kind":"silent"' alarms.json | wc -l)
[ "$silent" -eq 2 ] || { echo "FAIL: $silent silent units, not 2: $(cat alarms.json)" >&2; exit 1; }
grep -q '"transmitting":48' status.json || { echo "FAIL: not 48 transmitting: $(head -c 300 status.json)" >&2; exit 1; }
echo "--- the first steps work"
