#!/usr/bin/env bash
# Soak run: the demo voyage (scripts/demo.sh: an MDX50 modem simulator, a
# Seatel controller whose vessel sails the demo's way up the Channel and back
# with a blockage every two minutes, tarvd as the unit in its sandbox) for
# MINUTES minutes (default 30), an operator reading the unit's status and
# events every ten seconds, and tarvd's resident memory (with its anonymous
# part, heap and stacks, apart from the pages of code and mapped files, which
# come in as code runs for the first time), descriptors and threads sampled
# every 10 s. Prints the samples as a table at the end, with the growth from
# the first sample after the first minute (the unit has settled by then) to
# the last. Exits non-zero when tarvd ended on its own.
#
#   bench/soak.sh [MINUTES] [BUILD_DIR]   (default 30, build/default)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-30}
build=${2:-$top/build/default}
if [ "$build" = "$top/build/default" ]; then
  "$top/scripts/setup.sh"
  cmake --preset default >/dev/null
  cmake --build --preset default >/dev/null
fi
build=$(cd "$build" && pwd)  # the sandbox runs tarvd from its own directory

state=$(mktemp -d /tmp/tarv-soak.XXXXXX)
trap 'rm -rf "$state"' EXIT
. "$top/bench/demo-unit.sh"
demo_unit_state "$state" "$build" 1000

echo "Soak run of $minutes minutes; unit state in $state."
export TARVD_CONFIG_PATH=$state/tarvd.conf TARV_STUB_LOG=$state/tools.log
unshare --net -- bash -c '
  set -eu
  top=$1 bin=$2 state=$3 minutes=$4
  . "$top/bench/demo-unit.sh"
  demo_unit_start "$top" "$bin" "$state"
  ctl() { "$bin/tools/tarvctl/tarvctl" --host 10.78.0.2 "$@" >/dev/null 2>&1; }

  samples=$state/samples
  end=$(( $(date +%s) + minutes * 60 ))
  start=$(date +%s)
  while [ "$(date +%s)" -lt "$end" ]; do
    if ! kill -0 "$daemon" 2>/dev/null; then
      echo "tarvd ended after $(( $(date +%s) - start )) s; its last words:" >&2
      tail -5 "$state/tarvd.log" >&2
      exit 1
    fi
    rss=$(awk "/^VmRSS/ {print \$2}" "/proc/$daemon/status")
    anon=$(awk "/^RssAnon/ {print \$2}" "/proc/$daemon/status")
    threads=$(awk "/^Threads/ {print \$2}" "/proc/$daemon/status")
    fds=$(ls "/proc/$daemon/fd" | wc -l)
    echo "$(( $(date +%s) - start )) $rss $fds $threads $anon" >> "$samples"
    ctl status || true
    ctl events --count 20 || true
    ctl track --count 5 || true
    sleep 10
  done

  printf "%8s %12s %12s %12s %8s\n" "time s" "resident kB" "anonymous kB" "descriptors" "threads"
  awk "{ printf \"%8d %12d %12d %12d %8d\n\", \$1, \$2, \$5, \$3, \$4 }" "$samples"
  awk "
    \$1 >= 60 && !seen { rss = \$2; fds = \$3; threads = \$4; anon = \$5; at = \$1; seen = 1 }
    { last_rss = \$2; last_fds = \$3; last_threads = \$4; last_anon = \$5; last_at = \$1 }
    END {
      if (!seen) { print \"too short for a settled sample\"; exit }
      printf \"from %d s to %d s: resident %+d kB (anonymous %+d kB), descriptors %+d, threads %+d\n\",
        at, last_at, last_rss - rss, last_anon - anon, last_fds - fds, last_threads - threads
    }" "$samples"
' soak "$top" "$build" "$state" "$minutes"
