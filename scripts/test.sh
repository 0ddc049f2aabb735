#!/usr/bin/env bash
# Sets up the machine, builds everything with the sanitizers and runs the whole
# test suite. Usage: scripts/test.sh [ctest arguments...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize "$@"
