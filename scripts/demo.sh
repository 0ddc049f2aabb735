#!/usr/bin/env bash
# The main job: a simulated voyage. Builds everything, then runs on a
# private network of its own (nothing outside it is touched):
#   - tarv-modem-sim, an MDX50 satellite modem at 10.78.0.1;
#   - tarv-seatel-sim, a Seatel antenna controller at 10.78.0.1:4001, whose
#     vessel sails along 49.5 N from 8 W to 5 E and back, fast, with a short
#     blockage every two minutes;
#   - tarvd as the unit at 10.78.0.2, in its sandbox (own network and mount
#     namespaces, recording stubs in place of the system tools), on the demo
#     configuration and service database (tools/demo), started again
#     whenever it ends as on a unit; its antenna can use a backup beam, which
#     it tries after five seconds of blockage;
# and shows the unit's event log as it is written: handoffs between the
# service areas, bound transitions, the coordinated area, shoreline
# proximity, blockage and the switch to a backup beam during it. Ctrl-C ends
# it. From another terminal the running unit
# can be watched with `sudo nsenter --net=/proc/$(pgrep -o -f tarv-modem-sim)/ns/net
# build/default/tools/tarvctl/tarvctl --host 10.78.0.2 status`.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
bin=$top/build/default

state=$(mktemp -d /tmp/tarv-demo.XXXXXX)
trap 'rm -rf "$state"' EXIT
trap 'exit 130' INT TERM
TARV_SHORELINE=$bin/shoreline scripts/make-unit-state "$state" \
  ETHERNET-MODE=false IP-ADDRESS=10.78.0.2 SUBNET-MASK=255.255.255.0 DEFAULT-GATEWAY=10.78.0.1 \
  REMOTE-MODEM-ADDRESS=10.78.0.1 REMOTE-MODEM-TYPE=MDX50 \
  ACU-TYPE=seatel "ACU-CONFIG=tcp 10.78.0.1 4001" ACU-FREQBANDS=2 ACU-BACKUPBEAM=1 \
  TICK-DELAY=1000 HANDOFF-TICK-DELAY=3000 SHORELINE-INHIBIT=10 BLOCKAGE-CHECK-TIMEOUT=5 >/dev/null
"$bin/tools/demo/tarv-demo-database" "$state/db"
mkdir -p "$state/modem"
printf 'SERVICE_AREA_ID#0=0\nRX_FREQ#0=1450000000\n' > "$state/modem/config-active"

echo "Simulated voyage; unit state in $state. Events follow (Ctrl-C to stop)."
export TARVD_CONFIG_PATH=$state/tarvd.conf TARV_STUB_LOG=$state/tools.log
unshare --net -- bash -c '
  set -eu
  top=$1 bin=$2 state=$3
  ip link set lo up
  pids=()
  cleanup() { kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; }
  trap cleanup EXIT
  trap "exit 0" INT TERM
  "$bin/tools/sim/modem/tarv-modem-sim" --model MDX50 --store "$state/modem" > "$state/modem.log" &
  pids+=($!)
  "$bin/tools/sim/acu/tarv-seatel-sim" --route "49.5,-8.0;49.5,5.0" --speed 12000 \
    --schedule blockage@40+8 --cycle 120 > "$state/seatel.log" 2>&1 &
  pids+=($!)
  "$top/scripts/unit-sandbox" "$state" 10.78.0.2/24 "$top/scripts/supervise" 2 "$bin/daemon/tarvd" &
  pids+=($!)
  until [ -s "$state/sandbox.pid" ]; do sleep 0.05; done
  ip link add lan0 type veth peer name eth0 netns "$(cat "$state/sandbox.pid")"
  ip addr add 10.78.0.1/24 dev lan0
  ip link set lan0 up
  touch "$state/link-ready"
  "$bin/tools/tarvctl/tarvctl" --host 10.78.0.2 events --follow
' demo "$top" "$bin" "$state"
