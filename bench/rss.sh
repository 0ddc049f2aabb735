#!/usr/bin/env bash
# Resident memory after start, measured the same way for every daemon: each
# is started in a private network namespace on a small configuration of its
# own, asked over its own protocol until it answers, and one second later
# its /proc/PID/status and smaps_rollup are read:
#   - tarvd on the factory defaults (scripts/make-unit-state), in its unit
#     sandbox, asked with command 0x18 (tarvctl);
#   - chronyd (unpacked by scripts/setup.sh) with no time sources, in the
#     foreground, never adjusting the clock (-x) and, in a user namespace of
#     its own, without the right to; its pid, drift and configuration files
#     in a scratch directory and no command socket but UDP on loopback;
#     asked for its tracking (chronyc);
#   - snmpd with one read-only community on loopback, asked a GET (snmpget).
# One line per daemon: NAME, VmRSS, then the proportional share (Pss: shared
# library pages divided among the processes that map them), the private
# pages (what the process alone holds, its own mapped files' pages among
# them) and the anonymous ones (RssAnon: heap and stacks, no file's pages),
# all in kB:
#   tarvd 4788 kB rss, 1270 kB pss, 976 kB private, 610 kB anonymous
# TARV_SHORELINE=DIR gives tarvd the shoreline database in DIR (as
# scripts/make-unit-state takes it; none by default).
# Most of VmRSS is pages of shared libraries the process has touched
# (libstdc++ and libc alone about 3.1 MB of tarvd's), so the figure follows
# what a program links and uses at start far more than what it allocates:
# tarvd read 3.7 MB when it had fewer subsystems and linked no LZMA or zlib,
# 6.7 MB while net-snmp, OpenSSL and the TLS library net-snmp brings were
# mapped at start, 4.8 MB now that they are loaded on first use.
#   bench/rss.sh [BUILD_DIR [DAEMON...]]   (default build/default; tarvd chronyd snmpd)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/default}" && pwd)
shift || true
daemons=("$@")
[ ${#daemons[@]} -gt 0 ] || daemons=(tarvd chronyd snmpd)
chrony=/opt/tarv-peers/chrony
work=$(mktemp -d /tmp/tarv-rss.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The figures of process $1, as the line above (run where /proc shows it).
report='report() {
  awk -v name="$2" "
    FILENAME ~ /status\$/ && /^VmRSS:/ { rss = \$2 }
    FILENAME ~ /status\$/ && /^RssAnon:/ { anonymous = \$2 }
    FILENAME ~ /smaps_rollup\$/ && /^Pss:/ { pss = \$2 }
    FILENAME ~ /smaps_rollup\$/ && /^Private_(Clean|Dirty):/ { private += \$2 }
    END { printf \"%s %d kB rss, %d kB pss, %d kB private, %d kB anonymous\n\", name, rss, pss, private, anonymous }
  " /proc/$1/status /proc/$1/smaps_rollup
}'

measure_tarvd() {
  rm -rf "$work/unit"
  "$top/scripts/make-unit-state" "$work/unit" ETHERNET-MODE=false >/dev/null
  TARVD_CONFIG_PATH=$work/unit/tarvd.conf TARV_STUB_LOG=$work/unit/tools.log \
    "$top/scripts/unit-sandbox" "$work/unit" - sh -c "$report"'
      "$1" 2>/dev/null & daemon=$!
      until "$2" send 18 >/dev/null 2>&1; do sleep 0.1; done
      sleep 1
      report $daemon tarvd
      kill $daemon; wait $daemon || true' rss "$build/daemon/tarvd" "$build/tools/tarvctl/tarvctl"
}

measure_chronyd() {
  [ -x "$chrony/usr/sbin/chronyd" ] || { echo "rss: no chronyd in $chrony (scripts/setup.sh)" >&2; return 1; }
  rm -rf "$work/chrony"
  mkdir -p "$work/chrony"
  # "bindcmdaddress /" leaves out the command socket in /run.
  printf '%s\n' "pidfile $work/chrony/chronyd.pid" "driftfile $work/chrony/chrony.drift" \
    "bindcmdaddress 127.0.0.1" "bindcmdaddress /" "cmdport 323" > "$work/chrony/chrony.conf"
  unshare --user --map-root-user --net sh -c "$report"'
    ip link set lo up
    "$1/usr/sbin/chronyd" -d -x -u root -f "$2/chrony.conf" 2>/dev/null & daemon=$!
    until "$1/usr/bin/chronyc" -n -h 127.0.0.1 tracking >/dev/null 2>&1; do sleep 0.1; done
    sleep 1
    report $daemon chronyd
    kill $daemon; wait $daemon || true' rss "$chrony" "$work/chrony"
}

measure_snmpd() {
  rm -rf "$work/snmp"
  mkdir -p "$work/snmp"
  printf 'rocommunity public 127.0.0.1\n' > "$work/snmp/snmpd.conf"
  SNMP_PERSISTENT_DIR=$work/snmp SNMPCONFPATH=$work/snmp MIBS="" \
    unshare --net sh -c "$report"'
      ip link set lo up
      /usr/sbin/snmpd -f -Ln -C -c "$1/snmpd.conf" udp:127.0.0.1:161 & daemon=$!
      until snmpget -v2c -c public -r 0 -t 0.2 127.0.0.1 1.3.6.1.2.1.1.3.0 >/dev/null 2>&1; do sleep 0.1; done
      sleep 1
      report $daemon snmpd
      kill $daemon; wait $daemon || true' rss "$work/snmp"
}

for daemon in "${daemons[@]}"; do
  case $daemon in
    tarvd | chronyd | snmpd) "measure_$daemon" ;;
    *) echo "rss: unknown daemon $daemon (tarvd, chronyd, snmpd)" >&2; exit 2 ;;
  esac
done
