#!/usr/bin/env bash
# The engine's own CPU use while it ticks every 100 ms: tarvd in its sandbox
# on the demo's configuration (service database, world shoreline, shoreline
# inhibit, backup beam) with the demo's simulators attached (an MDX50 modem
# and a Seatel controller sailing the demo's way), all on a private network as
# scripts/demo.sh sets it up. After a warm-up, tarvd's CPU time (all its
# threads, in nanoseconds from /proc/PID/task/*/schedstat, or in clock ticks
# from /proc/PID/stat where the kernel keeps no schedstat) is read once a
# second for SECONDS, as a share of one core.
#
# The figure is the median of those one-second shares. On a shared virtual
# machine the host's bursts make every process's system calls dearer for tens
# of seconds at a time; the modem simulator, doing the same work each second,
# is measured the same way beside tarvd as the witness of such bursts. The
# mean over the whole window is printed as well.
#   bench/tick_cpu.sh [BUILD_DIR] [SECONDS]   (default build/default, 60; root)
# Prints two lines:
#   tarvd tick CPU 0.71 % of a core (median of 60 one-second samples; mean 0.83 %, range 0.62-2.40 %) over 60.2 s, modem commands 29.1/s, 100 ms tick
#   modem simulator CPU 0.30 % of a core (median; mean 0.41 %, range 0.25-1.10 %), witness of host noise
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/default}" && pwd)
seconds=${2:-60}
warm_up=${TARV_TICK_WARM_UP:-5}

state=$(mktemp -d /tmp/tarv-tick-cpu.XXXXXX)
trap 'rm -rf "$state"' EXIT
. "$top/bench/demo-unit.sh"
demo_unit_state "$state" "$bin" 100

export TARVD_CONFIG_PATH=$state/tarvd.conf TARV_STUB_LOG=$state/tools.log
unshare --net -- bash -c '
  set -eu
  top=$1 bin=$2 state=$3 seconds=$4 warm_up=$5
  . "$top/bench/demo-unit.sh"
  demo_unit_start "$top" "$bin" "$state"
  ctl() { "$bin/tools/tarvctl/tarvctl" "$@"; }
  sleep "$warm_up"
  # The modem simulator counts the commands it answers (query 0xFE "counts").
  modem_commands() {
    # Result bytes: status, text length (4), then lines "CODE=COUNT".
    local bytes
    bytes=$(ctl --host 10.78.0.1 send FE 00 00 00 06 63 6F 75 6E 74 73 | cut -d" " -f6- | sed "s/\([0-9A-F][0-9A-F]\) */\\\\x\1/g")
    printf "$bytes" | awk -F= "{ n += \$2 } END { print n + 0 }"
  }
  # CPU time of every thread of a process, in nanoseconds.
  hz=$(getconf CLK_TCK)
  if [ -r "/proc/$daemon/schedstat" ]; then
    cpu_ns() { cat /proc/$1/task/*/schedstat 2>/dev/null | awk "{ n += \$1 } END { printf \"%d\\n\", n }"; }
  else
    cpu_ns() { awk -v hz="$hz" "{ printf \"%d\\n\", (\$14 + \$15) * 1e9 / hz }" "/proc/$1/stat"; }
  fi
  modem_sim=${pids[0]}
  polls_before=$(modem_commands)
  samples=$state/cpu-samples
  : > "$samples"
  start=$EPOCHREALTIME
  for _ in $(seq "$seconds"); do
    t0=$EPOCHREALTIME d0=$(cpu_ns "$daemon") m0=$(cpu_ns "$modem_sim")
    sleep 1
    t1=$EPOCHREALTIME d1=$(cpu_ns "$daemon") m1=$(cpu_ns "$modem_sim")
    echo "$t0 $t1 $((d1 - d0)) $((m1 - m0))" >> "$samples"
  done
  end=$EPOCHREALTIME
  polls_after=$(modem_commands)
  kill -0 "$daemon" || { echo "tarvd ended while measured" >&2; exit 1; }
  # Each column: median, mean and range of its one-second shares in %.
  summary() {
    awk -v c="$1" "{ print \$c / ((\$2 - \$1) * 1e9) * 100 }" "$samples" | sort -g | awk "
      { v[NR] = \$1; sum += \$1 }
      END {
        median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf \"%.3f %.3f %.3f %.3f %d\\n\", median, sum / NR, v[1], v[NR], NR
      }"
  }
  read -r d_median d_mean d_low d_high n < <(summary 3)
  read -r m_median m_mean m_low m_high _ < <(summary 4)
  awk -v a="$start" -v b="$end" -v p=$((polls_after - polls_before)) "BEGIN {
    s = b - a
    printf \"tarvd tick CPU %.3f %% of a core (median of %d one-second samples; mean %.3f %%, range %.3f-%.3f %%) over %.1f s, modem commands %.1f/s, 100 ms tick\\n\",
      $d_median, $n, $d_mean, $d_low, $d_high, s, p / s
    printf \"modem simulator CPU %.3f %% of a core (median; mean %.3f %%, range %.3f-%.3f %%), witness of host noise\\n\",
      $m_median, $m_mean, $m_low, $m_high
  }"
' tick-cpu "$top" "$bin" "$state" "$seconds" "$warm_up"
