#!/usr/bin/env bash
# The console's own cost, against tarvd in its sandbox, in a real terminal
# (a tmux pane of 80x24):
#   - CPU while idle on the unit status page with automatic refresh (a full
#     status and a status line each second), from /proc over a window of
#     SECONDS, beside what `top -b` reports for the same process over the
#     same window;
#   - the time from a key press (PageDown / PageUp on the event log page,
#     each turning the page: two reads from the daemon and a new screen) to
#     the last output of the redraw, as a control-mode tmux client sees the
#     console's output arrive.
#   bench/console.sh [BUILD_DIR] [SECONDS]   (default build/default, 20; root)
set -euo pipefail
top_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top_dir/build/default}" && pwd)
seconds=${2:-20}
work=$(mktemp -d /tmp/tarv-console-bench.XXXXXX)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

"$top_dir/scripts/make-unit-state" "$work/unit" ETHERNET-MODE=false >/dev/null
TARVD_CONFIG_PATH=$work/unit/tarvd.conf TARV_STUB_LOG=$work/unit/tools.log \
  "$top_dir/scripts/unit-sandbox" "$work/unit" - bash -c '
  set -euo pipefail
  work=$1 build=$2 seconds=$3
  # The sandbox puts a recording stub of sleep first on PATH.
  nap() { /bin/sleep "$@"; }
  "$build/daemon/tarvd" & daemon=$!
  trap "kill $daemon 2>/dev/null || true" EXIT
  until "$build/tools/tarvctl/tarvctl" send 18 >/dev/null 2>&1; do
    kill -0 $daemon || { echo "tarvd did not start" >&2; exit 1; }
    nap 0.1
  done
  # Sixty events: the event log has pages to turn.
  for i in $(seq 60); do "$build/tools/tarvctl/tarvctl" send D5 00 00 00 $(printf %02X $i) >/dev/null; done

  t() { tmux -S "$work/tmux" "$@"; }
  screen() { t capture-pane -p; }
  wait_for() { until screen | grep -qF -- "$1"; do nap 0.01; done; }
  printf "set -g status off\n" > "$work/tmux.conf"
  t -f "$work/tmux.conf" new-session -d -x 80 -y 24 "$build/console/tarvc"
  wait_for "Tx off"
  console=$(pgrep -n -x tarvc)

  t send-keys s; wait_for "Managing SKM"
  t send-keys a; wait_for "[*] Automatic"
  nap 2
  ticks() { awk "{print \$14 + \$15}" /proc/$console/stat; }
  hz=$(getconf CLK_TCK)
  before=$(ticks)
  top_cpu=$(top -b -d "$seconds" -n 2 -p "$console" | awk -v pid="$console" "\$1 == pid {cpu = \$9} END {print cpu}")
  after=$(ticks)
  own=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" "BEGIN {printf \"%.2f\", t / hz / s * 100}")
  echo "idle on the status page with automatic refresh, ${seconds} s:"
  echo "  tarvc CPU from /proc  ${own} % of a core ($((after - before)) ticks of 1/${hz} s)"
  echo "  tarvc CPU by top -b   ${top_cpu} %"

  t send-keys Escape; wait_for "<About>"
  t send-keys o; wait_for "Operations Menu"
  t send-keys e; wait_for "Network identifier was modified."
  # A control-mode client of the same tmux: it reports each piece of output
  # the console writes (%output), stamped here as it arrives, without
  # starting a process per look.
  coproc control { tmux -S "$work/tmux" -C attach; }
  exec {to_tmux}>&"${control[1]}" {from_tmux}<&"${control[0]}"
  quiet=0.3
  drain() { while read -r -t "$quiet" -u "$from_tmux" _; do :; done; }
  drain
  times=()
  for i in $(seq 20); do
    if [ $((i % 2)) = 1 ]; then key=NPage; else key=PPage; fi
    start=$EPOCHREALTIME
    echo "send-keys $key" >&"$to_tmux"
    last=
    # The redraw is the burst of output that follows; it ends when the
    # console has said nothing for a while.
    while read -r -t "$quiet" -u "$from_tmux" line; do
      case $line in %output*) last=$EPOCHREALTIME ;; esac
    done
    [ -n "$last" ] || { echo "no redraw after $key" >&2; exit 1; }
    times+=("$(awk -v a="$start" -v b="$last" "BEGIN {printf \"%.3f\", (b - a) * 1000}")")
  done
  echo "detach-client" >&"$to_tmux"
  sorted=$(printf "%s\n" "${times[@]}" | sort -n)
  echo "key press to the end of the redrawn event log page, 20 presses (PageDown, PageUp), seen by tmux:"
  echo "  median $(echo "$sorted" | sed -n 10p) ms, fastest $(echo "$sorted" | head -1) ms, slowest $(echo "$sorted" | tail -1) ms"
  screen | sed -n 6p | grep -q "Network identifier" || { echo "the page did not turn" >&2; exit 1; }
' bench "$work" "$build" "$seconds"
