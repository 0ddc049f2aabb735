#!/usr/bin/env bash
# The main job: a simulated voyage (scripts/voyage) on the programs of the
# build tree. Builds only what the voyage needs (the daemon, the simulators,
# tarvctl, the shoreline database and the demo's service database), not the
# tests. From another terminal the running unit can be watched with
# `sudo nsenter --net=/proc/$(pgrep -o -f tarv-modem-sim)/ns/net
# build/default/tools/tarvctl/tarvctl --host 10.78.0.2 status`.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tarvd tarvctl tarv-modem-sim tarv-seatel-sim \
  tarv-demo-database tarv_world_shoreline
bin=$top/build/default
export TARVD=$bin/daemon/tarvd TARVCTL=$bin/tools/tarvctl/tarvctl \
  TARV_MODEM_SIM=$bin/tools/sim/modem/tarv-modem-sim TARV_SEATEL_SIM=$bin/tools/sim/acu/tarv-seatel-sim \
  TARV_DEMO_DATABASE=$bin/tools/demo/tarv-demo-database TARV_SHORELINE=$bin/shoreline
exec scripts/voyage
