#!/bin/sh
# Run by tarvd from its working directory before it configures the time:
# stops the NTP daemon that ntp.sh started, if it still runs, and waits for
# it to go so that the next one can take the NTP port.
set -u
pidfile=/run/tarv-ntpd.pid
[ -s "$pidfile" ] || exit 0
pid=$(cat "$pidfile")
rm -f "$pidfile"
# A stale file may name another process by now: only an ntpd is stopped.
[ "$(cat "/proc/$pid/comm" 2>/dev/null)" = ntpd ] || exit 0
kill "$pid" 2>/dev/null || exit 0
tries=50
while [ -d "/proc/$pid" ] && [ $tries -gt 0 ]; do
  sleep 0.1
  tries=$((tries - 1))
done
exit 0
