#!/bin/sh
# Builds the shoreline database from xz-compressed coastline data:
#   build-world.sh BUILDER COASTLINE.xz INDEX DATA
set -eu
mkdir -p "$(dirname "$3")" "$(dirname "$4")"
xz -dc "$2" | "$1" --index "$3" --data "$4"
