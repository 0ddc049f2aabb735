#!/usr/bin/env bash
# The main job: a simulated voyage (scripts/voyage) on the programs of the
# build tree. Builds only what the voyage needs (the daemon, the simulators,
# tarvctl, the shoreline database and the demo's service database), not the
# tests.
#
#   scripts/demo.sh                          the voyage (as root)
#   scripts/demo.sh --no-build               the voyage on the programs built
#                                            already (no set-up, no build)
#   scripts/demo.sh exec [--unit] PROGRAM [ARG...]
#                                            a program in the running voyage's
#                                            network (as root; runs as the
#                                            user who called sudo)
# exec finds the build tree's programs by their names, for instance
# `sudo scripts/demo.sh exec tarvctl --host 10.78.0.2 status`, and reaches
# the voyage started from this tree, not another one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$top/build/default
export TARV_DEMO_RUN=$bin/demo-run
if [ "${1:-}" = exec ]; then
  shift
  PATH=$bin/tools/tarvctl:$bin/editor/cli:$bin/editor/ui:$bin/setip:$bin/tools/replay:$bin/console:$bin/telnetd:$PATH
  exec "$top/scripts/voyage" exec "$@"
fi
cd "$top"
if [ "${1:-}" = --no-build ]; then
  shift
else
  scripts/setup.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target tarvd tarvctl tarv-modem-sim tarv-seatel-sim \
    tarv-demo-database tarv_world_shoreline
fi
export TARVD=$bin/daemon/tarvd TARVCTL=$bin/tools/tarvctl/tarvctl \
  TARV_MODEM_SIM=$bin/tools/sim/modem/tarv-modem-sim TARV_SEATEL_SIM=$bin/tools/sim/acu/tarv-seatel-sim \
  TARV_DEMO_DATABASE=$bin/tools/demo/tarv-demo-database TARV_SHORELINE=$bin/shoreline
exec scripts/voyage "$@"
