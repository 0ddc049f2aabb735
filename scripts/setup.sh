#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: asks apt only
# for what is missing, and refreshes the package lists at most once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/packages.txt")
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$pkg")
done

# chronyd is a yardstick of the benchmarks (bench/compare), never a service
# here. Installing its package would replace the host's own time service
# (chrony conflicts with every other time daemon) and enable chronyd at boot,
# so its program is unpacked from the package into a directory of its own.
chrony_dir=/opt/tarv-peers/chrony
want_chrony=
[ -x "$chrony_dir/usr/sbin/chronyd" ] || want_chrony=yes

if [ ${#missing[@]} -eq 0 ] && [ -z "$want_chrony" ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}${want_chrony:+ (and chronyd in $chrony_dir)} (run as root to install them)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
updated=
if [ ${#missing[@]} -ne 0 ]; then
  echo "setup: installing ${missing[*]}"
  # snmpd and tftpd-hpa are wanted as programs for the tests and benchmarks,
  # which start their own copies in private namespaces: keep the install from
  # starting them as services on the host.
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod 755 /usr/sbin/policy-rc.d
    trap 'rm -f /usr/sbin/policy-rc.d' EXIT
  fi
  apt-get update
  updated=yes
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [ -n "$want_chrony" ]; then
  echo "setup: unpacking chronyd into $chrony_dir"
  [ -n "$updated" ] || apt-get update
  download=$(mktemp -d)
  chown _apt "$download" 2>/dev/null || true  # apt downloads as its own user
  (cd "$download" && apt-get download chrony)
  mkdir -p "$chrony_dir"
  dpkg-deb -x "$download"/chrony_*.deb "$chrony_dir"
  rm -rf "$download"
fi
