#!/bin/sh
# The fleet view's first paint with 10,000 vessels in headless Chromium,
# and how the loaded page keeps up (bench/fleet_web_paint.py), in a private
# network namespace.
#
#   bench/fleet_web_paint.sh [BUILD_DIR] [UNITS] [RUNS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/default}
[ -x "$build/fleet/tarv-fleet" ] && [ -x "$build/tools/sim/fleet/tarv-fleet-sim" ] || {
  echo "build them first: cmake --build --preset default --target tarv-fleet tarv-fleet-sim" >&2
  exit 1
}
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
exec "$here/../tests/tools/isolated" /usr/bin/python3 "$here/fleet_web_paint.py" --build "$build" \
  --units "${2:-10000}" --runs "${3:-5}"
