#!/bin/sh
# The fleet collector's table: 1,000, 10,000 and 50,000 units at the 60 s
# interval, on SQLite and on PostgreSQL, each run in a private network
# namespace (fleet_collector_bench), one after the other. Prints each run's
# line and the table: CPU of a core, its cost per poll and per unit, and the
# polls kept.
#
#   bench/fleet_collector.sh [BUILD_DIR] [WINDOW_SECONDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/default}
window=${2:-90}
bench=$build/bench/fleet_collector_bench
[ -x "$bench" ] || { echo "build it first: cmake --build --preset default --target fleet_collector_bench" >&2; exit 1; }
results=$(mktemp)
run=$(mktemp)
trap 'rm -f "$results" "$run"' EXIT
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for engine in sqlite postgresql; do
  for units in 1000 10000 50000; do
    "$here/../tests/tools/isolated" "$bench" --units "$units" --engine "$engine" --seconds "$window" >"$run"
    grep -v '^json ' "$run"
    sed -n 's/^json //p' "$run" >>"$results"
  done
done
echo
echo "| store | units | collector, % of one core | CPU per poll (a unit's minute) | polls kept | late polls | history rows/s | PostgreSQL server, % |"
echo "|---|---|---|---|---|---|---|---|"
python3 - "$results" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    kept = 100 * r["polls"] / r["due"] if r["due"] else 0
    server = "%.1f" % r["server_cpu_percent"] if r["engine"] == "postgresql" else "-"
    print("| %s | %d | %.1f | %.0f us | %.1f %% | %d | %.0f | %s |" % (
        r["engine"], r["units"], r["cpu_percent"], r["us_per_poll"], kept, r["late"], r["rows_per_s"], server))
PY
