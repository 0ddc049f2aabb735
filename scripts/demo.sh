#!/usr/bin/env bash
# The main job: builds tarvd and runs it on the demo configuration inside a
# sandbox (private network and mount namespaces, recording stubs in place of
# the unit's system tools), showing the event log as it is written. As on a
# unit, tarvd is started again whenever it ends (after an application update
# or a factory reset of the flash). Ctrl-C ends it; nothing outside the
# sandbox is touched.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default

state=$(mktemp -d /tmp/tarv-demo.XXXXXX)
trap 'rm -rf "$state"' EXIT
scripts/make-unit-state "$state" ETHERNET-MODE=false IP-ADDRESS=10.78.0.2 SUBNET-MASK=255.255.255.0 \
  DEFAULT-GATEWAY=10.78.0.1
bin=$top/build/default
echo "tarvd state in $state; events follow (Ctrl-C to stop)"
TARVD_CONFIG_PATH=$state/tarvd.conf scripts/unit-sandbox "$state" - sh -c '
  TARV_STUB_LOG=$3 "$4" 2 "$1" & daemon=$!
  trap "kill $daemon 2>/dev/null" EXIT INT TERM
  "$2" events --follow' demo "$bin/daemon/tarvd" "$bin/tools/tarvctl/tarvctl" "$state/tools.log" \
  "$top/scripts/supervise"
