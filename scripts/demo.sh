#!/usr/bin/env bash
# The main job. Until the daemon has its entry point this builds the tree and
# says how to run the tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
cmake --preset default
cmake --build --preset default
echo "Built into build/default. The daemon's entry point is not there yet;"
echo "run the test suite with: scripts/test.sh"
