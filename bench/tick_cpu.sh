#!/usr/bin/env bash
# The engine's own CPU use while it ticks every 100 ms: tarvd in its sandbox
# on the demo's configuration (service database, world shoreline, shoreline
# inhibit, backup beam) with the demo's simulators attached (an MDX50 modem
# and a Seatel controller sailing along 49.5 N), all on a private network as
# scripts/demo.sh sets it up. After a warm-up, tarvd's user and system time
# from /proc/PID/stat over SECONDS, as a share of one core; the modem's
# command counts over the same window show that the ticks ran.
#   bench/tick_cpu.sh [BUILD_DIR] [SECONDS]   (default build/default, 60; root)
# Prints one line:
#   tarvd tick CPU 0.42 % of a core over 60 s (25 ticks of 1/100 s), modem commands 30.1/s, 100 ms tick
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/default}" && pwd)
seconds=${2:-60}
warm_up=${TARV_TICK_WARM_UP:-5}

state=$(mktemp -d /tmp/tarv-tick-cpu.XXXXXX)
trap 'rm -rf "$state"' EXIT
TARV_SHORELINE=$bin/shoreline "$top/scripts/make-unit-state" "$state" \
  ETHERNET-MODE=false IP-ADDRESS=10.78.0.2 SUBNET-MASK=255.255.255.0 DEFAULT-GATEWAY=10.78.0.1 \
  REMOTE-MODEM-ADDRESS=10.78.0.1 REMOTE-MODEM-TYPE=MDX50 \
  ACU-TYPE=seatel "ACU-CONFIG=tcp 10.78.0.1 4001" ACU-FREQBANDS=2 ACU-BACKUPBEAM=1 \
  TICK-DELAY=100 HANDOFF-TICK-DELAY=3000 SHORELINE-INHIBIT=10 BLOCKAGE-CHECK-TIMEOUT=5 >/dev/null
"$bin/tools/demo/tarv-demo-database" "$state/db" >/dev/null
mkdir -p "$state/modem"
printf 'SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n' > "$state/modem/config-active"

export TARVD_CONFIG_PATH=$state/tarvd.conf TARV_STUB_LOG=$state/tools.log
unshare --net -- bash -c '
  set -eu
  top=$1 bin=$2 state=$3 seconds=$4 warm_up=$5
  ip link set lo up
  pids=()
  cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; }
  trap cleanup EXIT
  "$bin/tools/sim/modem/tarv-modem-sim" --model MDX50 --store "$state/modem" > "$state/modem.log" &
  pids+=($!)
  "$bin/tools/sim/acu/tarv-seatel-sim" --route "49.5,-8.0;49.5,5.0" --speed 12000 \
    --schedule blockage@40+8 --cycle 120 > "$state/seatel.log" 2>&1 &
  pids+=($!)
  # The sandbox execs tarvd in its own process: this pid is the daemon.
  "$top/scripts/unit-sandbox" "$state" 10.78.0.2/24 "$bin/daemon/tarvd" 2> "$state/tarvd.log" &
  daemon=$!
  pids+=($daemon)
  until [ -s "$state/sandbox.pid" ]; do sleep 0.05; done
  ip link add lan0 type veth peer name eth0 netns "$(cat "$state/sandbox.pid")"
  ip addr add 10.78.0.1/24 dev lan0
  ip link set lan0 up
  touch "$state/link-ready"
  ctl() { "$bin/tools/tarvctl/tarvctl" "$@"; }
  deadline=$((SECONDS + 30))
  until ctl --host 10.78.0.2 send 18 >/dev/null 2>&1; do
    kill -0 "$daemon" 2>/dev/null || { echo "tarvd ended: $(cat "$state/tarvd.log")" >&2; exit 1; }
    [ $SECONDS -lt $deadline ] || { echo "tarvd did not answer" >&2; exit 1; }
    sleep 0.1
  done
  sleep "$warm_up"
  # The modem simulator counts the commands it answers (query 0xFE "counts").
  modem_commands() {
    # Result bytes: status, text length (4), then lines "CODE=COUNT".
    local bytes
    bytes=$(ctl --host 10.78.0.1 send FE 00 00 00 06 63 6F 75 6E 74 73 | cut -d" " -f6- | sed "s/\([0-9A-F][0-9A-F]\) */\\\\x\1/g")
    printf "$bytes" | awk -F= "{ n += \$2 } END { print n + 0 }"
  }
  ticks() { awk "{ print \$14 + \$15 }" "/proc/$daemon/stat"; }
  hz=$(getconf CLK_TCK)
  polls_before=$(modem_commands)
  before=$(ticks)
  start=$EPOCHREALTIME
  sleep "$seconds"
  after=$(ticks)
  end=$EPOCHREALTIME
  polls_after=$(modem_commands)
  kill -0 "$daemon" || { echo "tarvd ended while measured" >&2; exit 1; }
  awk -v t=$((after - before)) -v hz="$hz" -v a="$start" -v b="$end" -v p=$((polls_after - polls_before)) "BEGIN {
    s = b - a
    printf \"tarvd tick CPU %.3f %% of a core over %.1f s (%d ticks of 1/%d s), modem commands %.1f/s, 100 ms tick\n\",
      t / hz / s * 100, s, t, hz, p / s
  }"
' tick-cpu "$top" "$bin" "$state" "$seconds" "$warm_up"
