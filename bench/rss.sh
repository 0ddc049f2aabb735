#!/usr/bin/env bash
# Resident memory after start: tarvd on the demo configuration beside snmpd
# (an established small daemon) with a minimal configuration, each measured
# from /proc/PID/status in its own sandbox once it answers.
#   bench/rss.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/default}
work=$(mktemp -d /tmp/tarv-rss.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$top/scripts/make-unit-state" "$work/unit" ETHERNET-MODE=false >/dev/null
TARVD_CONFIG_PATH=$work/unit/tarvd.conf TARV_STUB_LOG=$work/unit/tools.log \
  "$top/scripts/unit-sandbox" "$work/unit" - sh -c '
    "$1" & daemon=$!
    until "$2" send 18 >/dev/null 2>&1; do sleep 0.1; done
    sleep 1
    echo "tarvd  $(awk "/^VmRSS/ {print \$2 \" kB\"}" /proc/$daemon/status)"
    kill $daemon' rss "$build/daemon/tarvd" "$build/tools/tarvctl/tarvctl"

mkdir -p "$work/snmp"
printf 'rocommunity public 127.0.0.1\n' > "$work/snmp/snmpd.conf"
SNMP_PERSISTENT_DIR=$work/snmp SNMPCONFPATH=$work/snmp MIBS="" \
  unshare --net sh -c '
    ip link set lo up
    /usr/sbin/snmpd -f -Ln -C -c "$1/snmpd.conf" udp:127.0.0.1:161 & daemon=$!
    until snmpget -v2c -c public -r 0 -t 0.2 127.0.0.1 1.3.6.1.2.1.1.3.0 >/dev/null 2>&1; do sleep 0.1; done
    sleep 1
    echo "snmpd  $(awk "/^VmRSS/ {print \$2 \" kB\"}" /proc/$daemon/status)"
    kill $daemon' rss "$work/snmp"
