#!/usr/bin/env bash
# Soak run: the demo voyage (scripts/demo.sh: an MDX50 modem simulator, a
# Seatel controller whose vessel sails 49.5 N from 8 W to 5 E and back with a
# blockage every two minutes, tarvd as the unit in its sandbox) for MINUTES
# minutes (default 30), an operator reading the unit's status and events
# every ten seconds, and tarvd's resident memory (with its anonymous part,
# heap and stacks, apart from the pages of code and mapped files, which come
# in as code runs for the first time), descriptors and threads sampled every
# 10 s. Prints the samples as a table at the end, with the
# growth from the first sample after the first minute (the unit has settled
# by then) to the last. Exits non-zero when tarvd ended on its own.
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

state=$(mktemp -d /tmp/tarv-soak.XXXXXX)
trap 'rm -rf "$state"' EXIT
TARV_SHORELINE=$build/shoreline "$top/scripts/make-unit-state" "$state" \
  ETHERNET-MODE=false IP-ADDRESS=10.78.0.2 SUBNET-MASK=255.255.255.0 DEFAULT-GATEWAY=10.78.0.1 \
  REMOTE-MODEM-ADDRESS=10.78.0.1 REMOTE-MODEM-TYPE=MDX50 \
  ACU-TYPE=seatel "ACU-CONFIG=tcp 10.78.0.1 4001" ACU-FREQBANDS=2 ACU-BACKUPBEAM=1 \
  TICK-DELAY=1000 HANDOFF-TICK-DELAY=3000 SHORELINE-INHIBIT=10 BLOCKAGE-CHECK-TIMEOUT=5 >/dev/null
"$build/tools/demo/tarv-demo-database" "$state/db"
mkdir -p "$state/modem"
printf 'SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n' > "$state/modem/config-active"

echo "Soak run of $minutes minutes; unit state in $state."
export TARVD_CONFIG_PATH=$state/tarvd.conf TARV_STUB_LOG=$state/tools.log
unshare --net -- bash -c '
  set -eu
  top=$1 bin=$2 state=$3 minutes=$4
  ip link set lo up
  pids=()
  cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; }
  trap cleanup EXIT
  "$bin/tools/sim/modem/tarv-modem-sim" --model MDX50 --store "$state/modem" > "$state/modem.log" &
  pids+=($!)
  "$bin/tools/sim/acu/tarv-seatel-sim" --route "49.5,-8.0;49.5,5.0" --speed 12000 \
    --schedule blockage@40+8 --cycle 120 > "$state/seatel.log" 2>&1 &
  pids+=($!)
  # The sandbox execs the daemon: this is tarvd itself.
  "$top/scripts/unit-sandbox" "$state" 10.78.0.2/24 "$bin/daemon/tarvd" 2> "$state/tarvd.log" &
  daemon=$!
  pids+=($daemon)
  until [ -s "$state/sandbox.pid" ]; do sleep 0.05; done
  ip link add lan0 type veth peer name eth0 netns "$(cat "$state/sandbox.pid")"
  ip addr add 10.78.0.1/24 dev lan0
  ip link set lan0 up
  touch "$state/link-ready"
  ctl() { "$bin/tools/tarvctl/tarvctl" --host 10.78.0.2 "$@" >/dev/null 2>&1; }
  until ctl status; do sleep 0.2; done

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
