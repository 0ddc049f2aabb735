#!/bin/sh
# Makes the Debian packages from this build tree with cpack, checks them with
# lintian, installs them with dpkg into a fresh root, and checks what they
# installed:
#   - every file and directory with its type and mode, the configuration
#     files, and that the root parameter file points at installed places;
#   - a manual page, --help and --version for every program;
#   - the service units, with systemd-analyze verify;
#   - that a unit runs from tarv-unit alone: tarvd started as its service
#     starts it, on the packaged configuration, comes up and answers tarvctl,
#     and ends with status 0 on SIGTERM;
#   - that the demo runs from tarv-sim alone: tarv-sim wants nothing of
#     tarv-unit and has no maintainer scripts (it installs, enables and
#     starts no service), and tarv-demo, with tarv-unit's programs and
#     shoreline database out of the way, hands off and answers tarv-demo
#     exec, then ends with its whole session on SIGTERM, leaving nothing.
# The fresh root has an empty /etc and /var of its own; its /usr is the
# host's under an overlay that takes every write, in a private mount
# namespace. dpkg runs the maintainer scripts chrooted into it, where no
# service manager runs: nothing is started, and nothing of the host changes.
# The unit runs chrooted too, in network and PID namespaces of its own, with the
# recording stub (scripts/stub-tool) bound over the system tools it calls.
#
#   install_test.sh BUILD_DIR SOURCE_DIR
set -eu

# The checks run in a private mount namespace; the scratch directory is
# removed from outside it, once the namespace and all its mounts are gone, so
# that nothing but plain files of our own is ever removed.
if [ -z "${TARV_INSTALL_TEST_WORK:-}" ]; then
  work=$(mktemp -d /tmp/tarv-packages-XXXXXX)
  status=0
  TARV_INSTALL_TEST_WORK=$work unshare --mount --propagation private -- "$0" "$@" || status=$?
  rm -rf --one-file-system "$work"
  exit $status
fi

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$TARV_INSTALL_TEST_WORK
unit_pid=
sandbox_pid=
demo_pid=
trap '[ -z "$unit_pid" ] || kill -KILL "$unit_pid" $sandbox_pid 2>/dev/null; [ -z "$demo_pid" ] || kill -KILL "-$demo_pid" 2>/dev/null' EXIT

started_at=$(date +%s)
# Names a step, with the seconds taken so far.
step() { echo "[$(($(date +%s) - started_at)) s] $*"; }

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

version=$(cat "$build/version.txt")
arch=$(dpkg --print-architecture)
packages="tarv-unit tarv-tools tarv-fleet tarv-sim libferrycast2-1 libferrycast2-dev"

# --- the packages -----------------------------------------------------------
step "cpack $version"
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
debs=
for package in $packages; do
  deb=$work/debs/${package}_${version}_${arch}.deb
  [ -f "$deb" ] || { fail "cpack made no $deb"; continue; }
  debs="$debs $deb"
done
[ $failures -eq 0 ] || exit 1

# Shared libraries' packages were found; our own packages want each other in
# this very version.
field() { dpkg-deb --field "$work/debs/${1}_${version}_${arch}.deb" "$2"; }
for expectation in \
    "tarv-unit:Depends:libsnmp" "tarv-unit:Depends:libssl" "tarv-unit:Depends:libncurses" "tarv-unit:Depends:net-tools" \
    "tarv-unit:Depends:util-linux-extra" "tarv-unit:Depends:libc6" \
    "tarv-tools:Depends:libferrycast2-1 (= $version)" "tarv-tools:Depends:libqt6widgets6" \
    "tarv-tools:Depends:libsqlite3" "tarv-tools:Depends:qt6-qpa-plugins" \
    "libferrycast2-dev:Depends:libferrycast2-1 (= $version)" \
    "tarv-sim:Depends:iproute2" "tarv-unit:Conflicts:inetutils-telnetd" \
    "tarv-fleet:Depends:libpqxx" "tarv-fleet:Depends:libsqlite3" "tarv-fleet:Depends:libferrycast2-1 (= $version)" \
    "tarv-fleet:Depends:systemd" "tarv-fleet:Depends:libjs-leaflet"; do
  package=${expectation%%:*} rest=${expectation#*:}
  name=${rest%%:*} wanted=${rest#*:}
  case $(field "$package" "$name") in
    *"$wanted"*) ;;
    *) fail "$package: $name lacks '$wanted': $(field "$package" "$name")" ;;
  esac
done
for name in Depends Pre-Depends Recommends Suggests; do
  case $(field tarv-sim "$name") in
    *tarv-unit*) fail "tarv-sim: $name names tarv-unit: $(field tarv-sim "$name")" ;;
  esac
done
scripts=$(dpkg-deb --info "$work/debs/tarv-sim_${version}_${arch}.deb" | grep -E -o '(pre|post)(inst|rm)' || true)
[ -z "$scripts" ] || fail "tarv-sim has maintainer scripts: $scripts"

step "lintian"
# Findings that stay are explained in the packages' own lintian overrides.
if ! lintian --display-info --fail-on error,warning,info --tag-display-limit 0 $debs >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log" >&2
  fail "lintian"
fi

# --- a fresh root -----------------------------------------------------------
root=$work/root
mkdir -p "$root/etc" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" \
  "$root/usr" "$root/dev" "$root/proc" "$root/run" "$work/usr-upper" "$work/usr-work"
install -d -m 1777 "$root/tmp"
for link in bin sbin lib lib64; do
  if [ -L "/$link" ]; then ln -s "$(readlink "/$link")" "$root/$link"; fi
done
mount -t overlay overlay -o "lowerdir=/usr,upperdir=$work/usr-upper,workdir=$work/usr-work" "$root/usr"
mount -t proc proc "$root/proc"
# Device nodes of the root's own, not the host's /dev.
for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<NODE
$node
NODE
  mknod -m 666 "$root/dev/$name" c "$major" "$minor"
done
# The packages that the root's /usr holds: dpkg checks the dependencies
# against them.
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
find /var/lib/dpkg/info -name '*.list' -exec cp -t "$root/var/lib/dpkg/info" {} +
# Belt and braces: no service may be started from inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

step "dpkg --root"
if ! dpkg --root="$root" --force-unsafe-io -i $debs >"$work/dpkg.log" 2>&1; then
  cat "$work/dpkg.log" >&2
  exit 1
fi
for package in $packages; do
  status=$(dpkg-query --root="$root" -W -f='${db:Status-Abbrev}${Version}' "$package")
  [ "$status" = "ii $version" ] || fail "$package is '$status', not installed at $version"
done
rm "$root/usr/sbin/policy-rc.d"

step "files and modes"
# --- files and modes --------------------------------------------------------
# PATH TYPE MODE [LINK TARGET]: f file, d directory, l symbolic link.
check_entry() {
  path=$1 type=$2 mode=$3
  target=$root$path
  case $type in
    l)
      [ -L "$target" ] || { fail "$path is no symbolic link"; return; }
      [ "$(readlink "$target")" = "$mode" ] || fail "$path points at $(readlink "$target"), not $mode"
      return
      ;;
    d) [ -d "$target" ] && [ ! -L "$target" ] || { fail "$path is no directory"; return; } ;;
    f) [ -f "$target" ] && [ ! -L "$target" ] || { fail "$path is no file"; return; } ;;
  esac
  actual=$(stat -c '%a %U:%G' "$target")
  [ "$actual" = "$mode root:root" ] || fail "$path is $actual, not $mode root:root"
}
while read -r path type mode; do
  [ -n "$path" ] && check_entry "$path" "$type" "$mode"
done <<EOF
/usr/sbin/tarvd f 755
/usr/sbin/telnetd f 755
/usr/bin/tarvc f 755
/usr/bin/tarvctl f 755
/etc/tarvd.conf f 644
/etc/tarv d 755
/etc/tarv/tarvd-default.conf f 644
/lib/systemd/system/tarvd.service f 644
/lib/systemd/system/tarv-telnetd.service f 644
/usr/libexec/tarv/ntp.sh f 755
/usr/libexec/tarv/killntp.sh f 755
/var/lib/tarv d 755
/var/lib/tarv/db d 755
/var/lib/tarv/ntp.sh l /usr/libexec/tarv/ntp.sh
/var/lib/tarv/killntp.sh l /usr/libexec/tarv/killntp.sh
/var/log/tarv d 755
/usr/share/tarv/shoreline/shoreline.idx f 644
/usr/share/tarv/shoreline/shoreline.dat f 644
/usr/share/tarv/shoreline/shoreline.dat.max-segment f 644
/usr/share/man/man5/tarvd.conf.5.gz f 644
/usr/bin/TarvCfgEdit f 755
/usr/bin/TarvSetIp f 755
/usr/bin/tarvcfg f 755
/usr/bin/tarv-shoreline-build f 755
/usr/bin/tarv-replay f 755
/usr/share/tarv/coastline-low.txt.xz f 644
/usr/share/applications/TarvCfgEdit.desktop f 644
/usr/share/mime/packages/tarv-config.xml f 644
/usr/share/icons/hicolor/scalable/apps/TarvCfgEdit.svg f 644
/usr/share/applications/TarvSetIp.desktop f 644
/usr/share/icons/hicolor/scalable/apps/TarvSetIp.svg f 644
/usr/lib/libferrycast2.so.1.5.1 f 644
/usr/lib/libferrycast2.so.1 l libferrycast2.so.1.5.1
/usr/lib/libferrycast2.so l libferrycast2.so.1
/usr/include/ferrycast2/ferrycast2.h f 644
/usr/lib/cmake/ferrycast2/ferrycast2-config.cmake f 644
/usr/bin/tarv-fleet f 755
/etc/tarv-fleet.conf f 644
/lib/systemd/system/tarv-fleet.service f 644
/usr/share/man/man1/tarv-fleet.1.gz f 644
/usr/share/doc/tarv-fleet/fleet.md f 644
/usr/share/tarv-fleet/web/index.html f 644
/usr/share/tarv-fleet/web/app.js f 644
/usr/share/tarv-fleet/coastline-low.txt.xz f 644
/usr/bin/tarv-fleet-sim f 755
/usr/bin/tarv-modem-sim f 755
/usr/bin/tarv-seatel-sim f 755
/usr/bin/tarv-orbit-sim f 755
/usr/bin/tarv-vexa-sim f 755
/usr/bin/tarv-slb-agent f 755
/usr/bin/tarv-slb-objects f 755
/usr/bin/tarv-skm-sim f 755
/usr/bin/tarv-demo-database f 755
/usr/bin/tarv-demo l ../libexec/tarv/demo/voyage
/usr/libexec/tarv/demo/voyage f 755
/usr/libexec/tarv/demo/make-unit-state f 755
/usr/libexec/tarv/demo/unit-sandbox f 755
/usr/libexec/tarv/demo/config/tarvd.conf.in f 644
/usr/libexec/tarv/demo/tarvd f 755
/usr/libexec/tarv/demo/tarvctl f 755
/usr/libexec/tarv/demo/tarvc f 755
/usr/share/tarv/demo/shoreline/shoreline.idx f 644
/usr/share/tarv/demo/shoreline/shoreline.dat f 644
/usr/share/tarv/demo/voyage.nmea f 644
/usr/share/tarv/demo/voyage-track.csv f 644
EOF
for package in $packages; do
  check_entry "/usr/share/doc/$package/copyright" f 644
  check_entry "/usr/share/doc/$package/changelog.gz" f 644
done
conffiles=$(dpkg-query --root="$root" -W -f='${Conffiles}' tarv-unit | awk 'NF { print $1 }' | sort | tr '\n' ' ')
[ "$conffiles" = "/etc/tarv/tarvd-default.conf /etc/tarvd.conf " ] || fail "tarv-unit's configuration files: $conffiles"
conffiles=$(dpkg-query --root="$root" -W -f='${Conffiles}' tarv-fleet | awk 'NF { print $1 }' | tr '\n' ' ')
[ "$conffiles" = "/etc/tarv-fleet.conf " ] || fail "tarv-fleet's configuration files: $conffiles"
# Nothing but directories, the configuration and the NTP scripts' links
# outside /usr: the daemon makes its state and logs itself.
outside=$(for package in $packages; do dpkg-query --root="$root" -L "$package"; done |
  grep -v -e '^/usr' -e '^/etc/tarvd.conf$' -e '^/etc/tarv/tarvd-default.conf$' -e '^/lib/systemd/system/tarv' \
    -e '^/etc/tarv-fleet.conf$' \
    -e '^/var/lib/tarv/\(ntp\|killntp\).sh$' |
  while read -r path; do [ -d "$root$path" ] || echo "$path"; done)
[ -z "$outside" ] || fail "installed outside /usr: $outside"

# The root parameter file: the unit's layout, and every file and directory it
# names that the package provides is there.
parameter() { sed -n "s/^$1#0=//p" "$root/etc/tarvd.conf" | tr -d '\r'; }
for expectation in \
    "ACTIVE-CONFIG=/var/lib/tarv/tarvd-active.conf" "DEFAULT-CONFIG=/etc/tarv/tarvd-default.conf" \
    "CONFIG-ROOT=/var/lib/tarv/db/" "COORDINATED-AREA-MAP=/var/lib/tarv/db/coordinated-areas" \
    "LOG-FILE-PATH=/var/log/tarv/event.log" "TRACKING-FILE-PATH=/var/log/tarv/tracking.log" \
    "SHORELINE-MAP-INDEX=/usr/share/tarv/shoreline/shoreline.idx" \
    "SHORELINE-MAP-DATA=/usr/share/tarv/shoreline/shoreline.dat" \
    "NTP-CONFIG-PATH=/var/lib/tarv/ntp.conf" "APPLICATION-ROOT="; do
  name=${expectation%%=*}
  [ "$(parameter "$name")" = "${expectation#*=}" ] || fail "/etc/tarvd.conf: $name is '$(parameter "$name")'"
done
for name in DEFAULT-CONFIG SHORELINE-MAP-INDEX SHORELINE-MAP-DATA; do
  [ -f "$root$(parameter $name)" ] || fail "$name names $(parameter $name), which is not installed"
done
for name in ACTIVE-CONFIG LOG-FILE-PATH TRACKING-FILE-PATH NTP-CONFIG-PATH; do
  [ -d "$root$(dirname "$(parameter $name)")" ] || fail "the directory of $name ($(parameter $name)) is missing"
done
# The unit's shoreline database: GSHHG at full resolution, no segment longer
# than 0.5 km, as its record says.
record=$root$(parameter SHORELINE-MAP-DATA).max-segment
grep -q '^source gmt coast -Df (GSHHG, full resolution), densified to 0.5 km$' "$record" ||
  fail "the shoreline database is not GSHHG's full resolution densified to 0.5 km: $(cat "$record")"
awk '$1 == "max-segment-km" { found = 1; if ($2 > 0.5 || $2 < 0.49) exit 1 } END { exit !found }' "$record" ||
  fail "the shoreline database's longest segment is not 0.5 km: $(cat "$record")"
grep -q "ntpd .*-c \"$(parameter NTP-CONFIG-PATH)\"" "$root/usr/libexec/tarv/ntp.sh" ||
  fail "ntp.sh does not start ntpd on $(parameter NTP-CONFIG-PATH)"

step "manual pages, --help and --version"
# --- every program: a manual page, --help and --version ---------------------
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
programs=$(for package in $packages; do dpkg-query --root="$root" -L "$package"; done |
  grep -e '^/usr/bin/' -e '^/usr/sbin/' | LC_ALL=C sort)
# Every program of the system, in the package it belongs to (a new program
# is added here, with its manual page in packaging/man).
expected_programs="/usr/bin/TarvCfgEdit /usr/bin/TarvSetIp /usr/bin/tarv-demo /usr/bin/tarv-demo-database
/usr/bin/tarv-fleet /usr/bin/tarv-fleet-sim
/usr/bin/tarv-modem-sim /usr/bin/tarv-orbit-sim /usr/bin/tarv-replay /usr/bin/tarv-seatel-sim
/usr/bin/tarv-shoreline-build /usr/bin/tarv-skm-sim /usr/bin/tarv-slb-agent /usr/bin/tarv-slb-objects
/usr/bin/tarv-vexa-sim /usr/bin/tarvc /usr/bin/tarvcfg /usr/bin/tarvctl /usr/sbin/tarvd /usr/sbin/telnetd"
[ "$(echo $programs)" = "$(printf '%s\n' $expected_programs | LC_ALL=C sort | xargs)" ] || fail "the programs installed: $(echo $programs)"
for program in $programs; do
  name=${program##*/}
  [ -f "$root/usr/share/man/man1/$name.1.gz" ] || [ -f "$root/usr/share/man/man8/$name.8.gz" ] ||
    fail "$name has no manual page"
  # telnetd keeps its original command line: anything it does not take,
  # --help and --version among them, prints the usage with status 1.
  if [ "$name" = telnetd ]; then
    status=0
    in_root "$program" --help >"$work/help" 2>&1 || status=$?
    [ "$status" -eq 1 ] && grep -q '^Usage: telnetd ' "$work/help" || fail "telnetd --help: status $status: $(head -c 300 "$work/help")"
    continue
  fi
  in_root "$program" --help >"$work/help" 2>&1 || fail "$name --help: status $?: $(head -c 300 "$work/help")"
  grep -qi usage "$work/help" || fail "$name --help: no usage: $(head -c 300 "$work/help")"
  # Every option the usage text names is in the manual page (as groff has
  # it: fonts and escaped dashes taken out).
  page=$(ls "$root/usr/share/man/man1/$name.1.gz" "$root/usr/share/man/man8/$name.8.gz" 2>/dev/null | head -n 1)
  if [ -n "$page" ]; then
    zcat "$page" | sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\&//g' >"$work/page"
    for option in $(grep -o -e '--[a-z][a-z0-9-]*' "$work/help" | LC_ALL=C sort -u); do
      grep -q -e "$option\([^a-z0-9-]\|\$\)" "$work/page" || fail "$name: $option is not in its manual page"
    done
  fi
  in_root "$program" --version >"$work/version" 2>&1 || fail "$name --version: status $?"
  # One version in every program; tarvd's block begins with its release.
  case $name in
    tarvd) wanted="Version: ${version%%+*}" ;;
    *) wanted="$name $version" ;;
  esac
  grep -q "^$wanted" "$work/version" || fail "$name --version: $(head -c 300 "$work/version")"
done
# The desktop entries, as desktops read them (it warns with status 0: any
# word is a finding).
for entry in $(dpkg-query --root="$root" -L tarv-tools | grep '^/usr/share/applications/.*\.desktop$'); do
  report=$(desktop-file-validate "$root$entry" 2>&1) && [ -z "$report" ] || fail "$entry: $report"
done
# The packages' manual pages read as such (the root's /usr holds the host's
# too).
for page in $(for package in $packages; do dpkg-query --root="$root" -L "$package"; done |
    grep '^/usr/share/man/man[1-8]/.*\.gz$'); do
  zcat "$root$page" | grep -q '^\.TH ' || fail "$page is no manual page"
done

# --- tarv-replay on its installed data -------------------------------------
step "tarv-replay on the demo database"
# The demo's service database, and a short track past Ushant, its last
# position within 10 km of the shore: the shoreline database in
# /usr/share/tarv/shoreline inhibits transmission there, and the map is
# drawn over the installed coastline.
mkdir "$root/tmp/replay-db"
in_root /usr/bin/tarv-demo-database /tmp/replay-db >"$work/replay.log" 2>&1 || fail "tarv-demo-database: $(cat "$work/replay.log")"
cat >"$root/tmp/track.kml" <<'KML'
<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Placemark><LineString>
<coordinates>-8.0,49.0 -6.5,48.6 -5.2,48.5</coordinates>
</LineString></Placemark></kml>
KML
if in_root /usr/bin/tarv-replay --speed 600 --png /tmp/replay.png /tmp/replay-db /tmp/track.kml \
    >"$work/replay.log" 2>&1; then
  grep -q 'Handoff succeeded to \[1(1)\] Atlantic West' "$work/replay.log" || fail "tarv-replay: no handoff: $(cat "$work/replay.log")"
  grep -q 'near shoreline' "$work/replay.log" || fail "tarv-replay: no shoreline inhibit: $(cat "$work/replay.log")"
  [ "$(head -c 4 "$root/tmp/replay.png" | tail -c 3)" = PNG ] || fail "tarv-replay drew no PNG"
else
  fail "tarv-replay: status $?: $(cat "$work/replay.log")"
fi
# Without a shoreline database it stops and says how to give one.
status=0
in_root /usr/bin/tarv-replay --shoreline-db /tmp/none /tmp/replay-db /tmp/track.kml >"$work/replay.log" 2>&1 || status=$?
[ $status -eq 1 ] && grep -q -e '--shoreline-db DIR' "$work/replay.log" ||
  fail "tarv-replay without a shoreline database: status $status: $(cat "$work/replay.log")"

# --- the service units ------------------------------------------------------
step "systemd-analyze verify"
# It reports unknown keys and bad values, but exits with 0 on them: any word
# from it is a finding.
if ! in_root systemd-analyze verify --man=no /lib/systemd/system/tarvd.service \
    /lib/systemd/system/tarv-telnetd.service /lib/systemd/system/tarv-fleet.service >"$work/verify.log" 2>&1 ||
    [ -s "$work/verify.log" ]; then
  cat "$work/verify.log" >&2
  fail "systemd-analyze verify"
fi
grep -q '^Restart=always$' "$root/lib/systemd/system/tarvd.service" || fail "tarvd.service does not always restart"
# Enabled by the maintainer scripts: tarvd's service, not the telnet server's.
[ -L "$root/etc/systemd/system/multi-user.target.wants/tarvd.service" ] || fail "tarvd.service is not enabled"
[ ! -e "$root/etc/systemd/system/multi-user.target.wants/tarv-telnetd.service" ] ||
  fail "tarv-telnetd.service is enabled"
[ -L "$root/etc/systemd/system/multi-user.target.wants/tarv-fleet.service" ] || fail "tarv-fleet.service is not enabled"
# The fleet's service runs as a user of its own, without any capability, in
# the state directory it names; its store is the one its settings name.
for setting in 'ExecStart=/usr/bin/tarv-fleet run' DynamicUser=yes StateDirectory=tarv-fleet CapabilityBoundingSet= \
    ProtectSystem=strict NoNewPrivileges=yes; do
  grep -qx "$setting" "$root/lib/systemd/system/tarv-fleet.service" || fail "tarv-fleet.service lacks $setting"
done
grep -qx 'store = /var/lib/tarv-fleet/fleet.db' "$root/etc/tarv-fleet.conf" ||
  fail "/etc/tarv-fleet.conf does not put the store in the service's state directory"

# --- the unit, from the package alone ---------------------------------------
step "tarvd on the packaged configuration"
: >"$root/tmp/tools.log"
# The stub replaces each tool in the root's own /usr (the overlay takes the
# change): a bind mount would follow a tool that is a symbolic link, such as
# shutdown, to the host's file outside the root.
for tool in /usr/sbin/ifconfig /usr/sbin/route /usr/sbin/hwclock /usr/bin/passwd /usr/sbin/chpasswd /usr/sbin/shutdown \
    /usr/bin/kill /usr/bin/ps /usr/libexec/tarv/ntp.sh /usr/libexec/tarv/killntp.sh; do
  mkdir -p "$(dirname "$root$tool")"
  rm -f "$root$tool"
  cp "$source/scripts/stub-tool" "$root$tool"
done
# As tarvd.service runs it: the state directory as working directory, no
# TARVD_CONFIG_PATH; its network a namespace of its own with an eth0, and its
# processes one of their own with its /proc (tarvd stops programs by name),
# in which tarvd is the first process. unit.pid: tarvd as seen here.
unshare --net --mount --pid --fork --kill-child -- sh -c '
  read -r self _ < /proc/self/stat
  mkdir -p "$1/proc"
  mount -t proc proc "$1/proc"
  ip link set lo up
  ip link add eth0 type veth peer name peer0
  ip link set eth0 up
  ip link set peer0 up
  echo "$self" > "$2/unit.pid"
  exec chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin TARV_STUB_LOG=/tmp/tools.log \
    sh -c "cd /var/lib/tarv && exec /usr/sbin/tarvd"' unit "$root" "$work" >"$work/tarvd.log" 2>&1 &
sandbox_pid=$!
while [ ! -s "$work/unit.pid" ] && kill -0 "$sandbox_pid" 2>/dev/null; do sleep 0.05; done
unit_pid=$(cat "$work/unit.pid" 2>/dev/null || echo "$sandbox_pid")
in_unit() { nsenter --net="/proc/$unit_pid/ns/net" chroot "$root" /usr/bin/tarvctl "$@"; }
started=
for _ in $(seq 100); do
  if in_unit events --count 5 >"$work/events" 2>/dev/null && grep -q 'Started\.' "$work/events"; then
    started=yes
    break
  fi
  kill -0 "$unit_pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$started" ]; then
  cat "$work/tarvd.log" >&2
  fail "tarvd did not start on the packaged configuration"
else
  in_unit status >"$work/status" 2>&1 || fail "tarvctl status: $(cat "$work/status")"
  grep -q '^ifconfig \[eth0\]' "$root/tmp/tools.log" || fail "tarvd did not configure eth0: $(cat "$root/tmp/tools.log")"
  [ -s "$root/var/log/tarv/event.log" ] || fail "no event log in /var/log/tarv"
  [ -f "$root/var/lib/tarv/ntp.conf" ] || fail "no NTP configuration in /var/lib/tarv"
  # A stranger: an address of the unit's namespace outside its subnet
  # (192.168.0.0/24) that command 19 has not named. The packaged rules
  # refuse its reset, password change, re-addressing (command and discovery
  # message) and application upload (by file transfer).
  nsenter --net="/proc/$unit_pid/ns/net" ip addr add 198.51.100.4/32 dev lo
  stranger() { nsenter --net="/proc/$unit_pid/ns/net" chroot "$root" "$@"; }
  refused='81 4E 6F 74 20 70 65 72 6D 69 74 74 65 64 20 66 72 6F 6D 20 31 39 38 2E 35 31 2E 31 30 30 2E 34'
  for command in "09 00" "DA 00 00 00 04 6F 77 6E 64" "EE C6 33 64 09 FF FF FF 00 C6 33 64 01"; do
    # shellcheck disable=SC2086 # the bytes are separate arguments
    stranger /usr/bin/tarvctl --host 198.51.100.4 send $command >"$work/stranger" 2>&1
    grep -q "^$refused" "$work/stranger" || fail "a stranger's command $command: $(cat "$work/stranger")"
  done
  nsenter --net="/proc/$unit_pid/ns/net" python3 -c '
import socket, sys
mac = open("/sys/class/net/eth0/address").read().strip().split(":")
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("198.51.100.4", 0))
s.sendto(bytes([3, 0, 0, 0]) + bytes(int(b, 16) for b in mac) + bytes([198, 51, 100, 9, 255, 255, 255, 0, 198, 51, 100, 1]),
         ("127.0.0.1", 32896))' || fail "cannot send the discovery set-address message"
  printf 'not a package' >"$root/tmp/stranger.app"
  if stranger /usr/bin/tarvcfg --address 198.51.100.4 app-upload /tmp/stranger.app >"$work/stranger" 2>&1; then
    fail "a stranger's application upload was taken: $(cat "$work/stranger")"
  fi
  grep -q 'Not permitted from 198.51.100.4' "$work/stranger" || fail "a stranger's upload: $(cat "$work/stranger")"
  in_unit events --count 20 >"$work/events" 2>&1 || fail "tarvctl events: $(cat "$work/events")"
  [ "$(grep -c 'Refused system command: Not permitted from 198.51.100.4' "$work/events")" = 1 ] ||
    fail "not one event of the stranger's refusals: $(cat "$work/events")"
  ! grep -q -e '^shutdown' -e '^chpasswd' -e '^passwd' "$root/tmp/tools.log" ||
    fail "a stranger's command ran a tool: $(cat "$root/tmp/tools.log")"
  [ "$(grep -c '^killntp.sh' "$root/tmp/tools.log")" = 1 ] || fail "a stranger restarted the unit: $(cat "$root/tmp/tools.log")"
  kill -TERM "$unit_pid"
  status=0
  wait "$sandbox_pid" || status=$?
  unit_pid=
  [ $status -eq 0 ] || fail "tarvd ended with status $status on SIGTERM"
fi

# --- the demo, from tarv-sim alone -----------------------------------------
step "tarv-demo without tarv-unit's programs"
# tarv-unit's daemon, client and shoreline database out of the way (the
# overlay takes the change): the demo must use its own.
hidden="/usr/sbin/tarvd /usr/bin/tarvctl /usr/bin/tarvc /usr/share/tarv/shoreline"
for path in $hidden; do mv "$root$path" "$root$path.hidden"; done
# The unit's sandbox makes the mounts of its own namespace private, which
# needs the root to be a mount point, as / is on a machine.
mount --rbind "$root" "$root"
# Its own session and process group, so that the signal that ends it
# reaches every process of it (a background job ignores SIGINT: SIGTERM, as
# a service manager sends; "kill -SIGNAL -GROUP").
setsid chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin /usr/bin/tarv-demo \
  >"$work/demo.log" 2>&1 &
demo_pid=$!
handed_off=
for _ in $(seq 300); do
  if grep -q 'Handoff succeeded to \[1(1)\] Atlantic West' "$work/demo.log"; then
    handed_off=yes
    break
  fi
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$handed_off" ]; then
  fail "tarv-demo did not hand off: $(tail -c 2000 "$work/demo.log")"
else
  in_root /usr/bin/tarv-demo exec tarvctl --host 10.78.0.2 status >"$work/demo-status" 2>&1 ||
    fail "tarv-demo exec tarvctl status: $(cat "$work/demo-status")"
  grep -q '^area: .*[0-9] bound [0-9]' "$work/demo-status" ||
    fail "tarv-demo exec: the unit's status: $(cat "$work/demo-status")"
  in_root /usr/bin/tarv-demo exec --unit tarvctl events --count 3 >"$work/demo-events" 2>&1 ||
    fail "tarv-demo exec --unit: $(cat "$work/demo-events")"
fi
kill -TERM "-$demo_pid" 2>/dev/null || true
status=0
wait "$demo_pid" || status=$?
demo_pid=
[ $status -eq 130 ] || [ $status -eq 0 ] || fail "tarv-demo ended with status $status on SIGTERM"
left=$(ls -d "$root"/tmp/tarv-demo.* "$root"/run/tarv-demo/*.pid 2>/dev/null || true)
[ -z "$left" ] || fail "tarv-demo left behind: $left"
status=0
in_root /usr/bin/tarv-demo exec tarvctl status >"$work/demo-after" 2>&1 || status=$?
[ $status -eq 1 ] && grep -q 'no voyage is running' "$work/demo-after" ||
  fail "tarv-demo exec after the voyage: status $status: $(cat "$work/demo-after")"
for path in $hidden; do mv "$root$path.hidden" "$root$path"; done

# --- the fleet's service from tarv-fleet alone ------------------------------
step "tarv-fleet on its packaged settings"
# As tarv-fleet.service runs it, on /etc/tarv-fleet.conf: the store made in
# the state directory systemd would make, a unit added and polled (it does
# not answer, in a network of its own), SIGTERM ends it with status 0.
mkdir -p "$root/var/lib/tarv-fleet"
in_root /usr/bin/tarv-fleet add mv-test 10.99.0.2 --vessel "MV Test" --group trial >"$work/fleet.log" 2>&1 ||
  fail "tarv-fleet add: $(cat "$work/fleet.log")"
unshare --net -- chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  /usr/bin/tarv-fleet run --interval 1 --lan-wait 100 --lan-attempts 1 >"$work/fleet-run.log" 2>&1 &
fleet_pid=$!
polled=
for _ in $(seq 100); do
  if in_root /usr/bin/tarv-fleet --json status 2>/dev/null | grep -q '"misses":[1-9]'; then
    polled=yes
    break
  fi
  kill -0 "$fleet_pid" 2>/dev/null || break
  sleep 0.2
done
[ -n "$polled" ] || fail "tarv-fleet run did not poll: $(cat "$work/fleet-run.log"); status: $(in_root /usr/bin/tarv-fleet --json status 2>&1 | head -c 600)"
kill -TERM "$fleet_pid"
status=0
wait "$fleet_pid" || status=$?
[ $status -eq 0 ] || fail "tarv-fleet run ended with status $status on SIGTERM: $(cat "$work/fleet-run.log")"
[ -f "$root/var/lib/tarv-fleet/fleet.db" ] || fail "no store in /var/lib/tarv-fleet"

if [ $failures -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
step "packages $version: all checks passed"
