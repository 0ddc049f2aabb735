# The demo's unit for the benchmarks that run it (bench/tick_cpu.sh,
# bench/soak.sh): sourced, not run. The set-up is scripts/demo.sh's: an MDX50
# modem simulator, a Seatel controller whose vessel sails the demo's way
# (tarv-demo-database --route) and back with a blockage every two minutes,
# tarvd in its sandbox at 10.78.0.2 on a private link to 10.78.0.1.

# demo_unit_state STATE BUILD_DIR TICK_DELAY_MS
# Lays out the unit's state in STATE: the demo's configuration with the given
# tick, the world shoreline, the demo's service database and the modem's store.
demo_unit_state() {
  local state=$1 build=$2 tick=$3 top
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  TARV_SHORELINE=$build/shoreline "$top/scripts/make-unit-state" "$state" \
    ETHERNET-MODE=false IP-ADDRESS=10.78.0.2 SUBNET-MASK=255.255.255.0 DEFAULT-GATEWAY=10.78.0.1 \
    REMOTE-MODEM-ADDRESS=10.78.0.1 REMOTE-MODEM-TYPE=MDX50 \
    ACU-TYPE=seatel "ACU-CONFIG=tcp 10.78.0.1 4001" ACU-FREQBANDS=2 ACU-BACKUPBEAM=1 \
    TICK-DELAY="$tick" HANDOFF-TICK-DELAY=3000 SHORELINE-INHIBIT=10 BLOCKAGE-CHECK-TIMEOUT=5 \
    INHIBIT-RESUME-SECONDS=3 >/dev/null
  "$build/tools/demo/tarv-demo-database" "$state/db" >/dev/null
  # The modem starts on its own configuration, in no service area.
  mkdir -p "$state/modem"
}

# demo_unit_start TOP BUILD_DIR STATE
# Inside a private network namespace (with TARVD_CONFIG_PATH and
# TARV_STUB_LOG exported): starts the simulators and tarvd, links the
# sandbox and waits until tarvd answers a command (at most 30 s). Sets
# daemon (tarvd's pid) and pids (all three), ended by a trap on exit.
demo_unit_start() {
  local top=$1 bin=$2 state=$3 deadline
  ip link set lo up
  pids=()
  trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
  "$bin/tools/sim/modem/tarv-modem-sim" --model MDX50 --area 0 --store "$state/modem" > "$state/modem.log" &
  pids+=($!)
  "$bin/tools/sim/acu/tarv-seatel-sim" --route "$("$bin/tools/demo/tarv-demo-database" --route)" --speed 12000 \
    --schedule blockage@40+8 --cycle 120 > "$state/seatel.log" 2>&1 &
  pids+=($!)
  "$top/scripts/unit-sandbox" "$state" 10.78.0.2/24 "$bin/daemon/tarvd" 2> "$state/tarvd.log" &
  pids+=($!)
  until [ -s "$state/sandbox.pid" ]; do sleep 0.05; done
  # tarvd is the first process of the sandbox's PID namespace; this is its
  # pid as seen here, the one that takes TERM.
  daemon=$(cat "$state/sandbox.pid")
  pids+=($daemon)
  ip link add lan0 type veth peer name eth0 netns "$(cat "$state/sandbox.pid")"
  ip addr add 10.78.0.1/24 dev lan0
  ip link set lan0 up
  touch "$state/link-ready"
  deadline=$((SECONDS + 30))
  until "$bin/tools/tarvctl/tarvctl" --host 10.78.0.2 send 18 >/dev/null 2>&1; do
    kill -0 "$daemon" 2>/dev/null || { echo "tarvd ended: $(cat "$state/tarvd.log")" >&2; return 1; }
    [ $SECONDS -lt $deadline ] || { echo "tarvd did not answer" >&2; return 1; }
    sleep 0.1
  done
}
