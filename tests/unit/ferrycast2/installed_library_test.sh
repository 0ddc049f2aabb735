#!/bin/sh
# Installs libferrycast2 on its own into a fresh prefix, checks that the
# installation holds only the library, its headers and its CMake package and
# that the library exports nothing but its interface, then builds and runs
# a program of another project against it.
#
#   installed_library_test.sh BUILD_DIR CONSUMER_SOURCE CXX_COMPILER [CXX_FLAGS]
set -eu
build=$1 consumer=$2 compiler=$3 flags=${4:-}
work=$(mktemp -d /tmp/tarv-ferrycast2-XXXXXX)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --component ferrycast2 --prefix "$work/prefix" >/dev/null
extra=$(cd "$work/prefix" && find . -type f -o -type l |
  grep -v -e '^./include/ferrycast2/[a-z_0-9]*\.h$' -e '/libferrycast2\.so' -e '/cmake/ferrycast2/ferrycast2-' || true)
if [ -n "$extra" ]; then
  echo "installed beside the library: $extra" >&2
  exit 1
fi

library=$(find "$work/prefix" -name 'libferrycast2.so' | head -n 1)
# Defined symbols of our own code must all be the interface's.
leaked=$(nm -DC --defined-only "$library" | grep -E ' (kvnd|net|io|posix)::' || true)
if [ -n "$leaked" ]; then
  echo "exported beyond the interface:" >&2
  echo "$leaked" >&2
  exit 1
fi

cmake -S "$consumer" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/consumer"
