#!/bin/sh
# Runs the commands of a guide's "First steps" (or the README's "Quick
# start") as a reader would type them, so that the guide cannot go stale.
#
# The runnable blocks are the fenced blocks whose info string is "sh" in
# that section, in order; every other block (indented, or fenced as "text"
# or "console": a window, a terminal program, root on a unit) is shown
# only. They run in one shell that stops at the first failure, in a
# directory laid out like a checkout (the source tree's folders, and
# build/default holding the build under test), so that paths such as
# scripts/demo.sh and build/default/tools/... work as written. `sudo` runs
# its command as it is (the test runs as root). Then CHECK, a shell file,
# runs in the same shell and looks at what the steps left; STEPS_OUT names
# the file that holds everything they printed.
#
# With --demo the demo voyage runs meanwhile, started as scripts/demo.sh
# starts it (without its build: the suite has built the programs) and in a
# run directory of this test's own, and is stopped afterwards.
#
#   run_steps.sh --source DIR --build DIR --check FILE [--demo]
#                [--section TITLE] [--path DIR]... GUIDE
#
# Run it in a private network namespace (tests/tools/isolated): the steps
# bind the protocol's fixed ports.
set -eu
source_dir= build_dir= check= demo= section="First steps"
while [ $# -gt 1 ]; do
  case $1 in
    --source) source_dir=$2; shift 2 ;;
    --build) build_dir=$2; shift 2 ;;
    --check) check=$2; shift 2 ;;
    --section) section=$2; shift 2 ;;
    --path) PATH=$2:$PATH; shift 2 ;;
    --demo) demo=yes; shift ;;
    *) break ;;
  esac
done
guide=${1:?usage: run_steps.sh --source DIR --build DIR --check FILE [--demo] [--section TITLE] [--path DIR]... GUIDE}
[ -n "$source_dir" ] && [ -n "$build_dir" ] && [ -f "$check" ] || { echo "run_steps.sh: --source, --build and --check are needed" >&2; exit 2; }
[ -n "${TARV_PRIVATE_NETNS:-}" ] || { echo "run it in tests/tools/isolated" >&2; exit 2; }

work=$(mktemp -d /tmp/tarv-steps-XXXXXX)
voyage=
stop_voyage() {
  [ -n "$voyage" ] || return 0
  # The voyage's session: its shells, the simulators and the unit's sandbox.
  kill -TERM "-$voyage" 2>/dev/null || true
  wait "$voyage" 2>/dev/null || true
  voyage=
}
trap 'stop_voyage; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

# The reader's checkout: the source tree's entries, and build/default a
# folder of its own (the voyage keeps its run directory there) holding the
# build's entries.
tree=$work/tree run=$work/run
mkdir -p "$tree/build/default" "$run/bin"
for entry in "$source_dir"/* "$source_dir"/.[!.]*; do
  [ -e "$entry" ] || continue
  case ${entry##*/} in build|.git) continue ;; esac
  ln -s "$entry" "$tree/${entry##*/}"
done
for entry in "$build_dir"/*; do
  case ${entry##*/} in demo-run) continue ;; esac
  ln -s "$entry" "$tree/build/default/${entry##*/}"
done
printf '#!/bin/sh\nexec "$@"\n' >"$run/bin/sudo"
chmod +x "$run/bin/sudo"
PATH=$run/bin:$PATH
export PATH

awk -v section="$section" '
  /^#+ / { title = $0; sub(/^#+ /, "", title); inside = (title == section); next }
  inside && /^```sh$/ { code = 1; next }
  inside && /^```/ { code = 0; next }
  inside && code { print }
' "$guide" >"$run/steps.sh"
[ -s "$run/steps.sh" ] || { echo "FAIL: no runnable block in the $section of $guide" >&2; exit 1; }

cd "$tree"
if [ -n "$demo" ]; then
  setsid scripts/demo.sh --no-build >"$run/voyage.log" 2>&1 &
  voyage=$!
  # The unit is on the air once it has handed off to its first service area.
  deadline=$(($(date +%s) + 180))
  until grep -q 'Handoff succeeded to' "$run/voyage.log"; do
    kill -0 "$voyage" 2>/dev/null || { cat "$run/voyage.log" >&2; echo "FAIL: the voyage ended" >&2; exit 1; }
    [ "$(date +%s)" -lt "$deadline" ] || { cat "$run/voyage.log" >&2; echo "FAIL: no handoff within 180 s" >&2; exit 1; }
    sleep 0.2
  done
fi

echo "--- the guide's commands:"
cat "$run/steps.sh"
cat "$run/steps.sh" "$check" >"$run/all.sh"
STEPS_OUT=$run/steps.out
export STEPS_OUT
# In a session of their own, so that whatever they leave running (a unit's
# sandbox, a simulator) ends with them, also when they fail.
setsid sh -eu "$run/all.sh" >"$STEPS_OUT" 2>&1 </dev/null &
steps=$!
status=0
wait "$steps" || status=$?
kill -TERM "-$steps" 2>/dev/null || true
echo "--- what they printed:"
cat "$STEPS_OUT"
if [ $status -ne 0 ]; then
  [ -z "$demo" ] || { echo "--- the voyage:"; tail -n 40 "$run/voyage.log"; }
  echo "FAIL: the steps or their check ended with status $status" >&2
  exit 1
fi
echo "--- the steps work"
