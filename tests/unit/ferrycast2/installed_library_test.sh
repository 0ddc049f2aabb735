#!/bin/sh
# Installs libferrycast2 on its own (its two components: the library, and
# what programs are built with) into a fresh prefix, checks that the
# installation holds only the library, its headers, its CMake package and
# the packages' copyright, changelog and lintian overrides, and
# that the library's whole dynamic symbol table is its interface, in its
# symbol version (INTERFACE_SYMBOLS lists it), then builds and runs a program
# of another project against it.
#
#   installed_library_test.sh BUILD_DIR CONSUMER_SOURCE INTERFACE_SYMBOLS CXX_COMPILER [CXX_FLAGS]
set -eu
build=$1 consumer=$2 interface=$3 compiler=$4 flags=${5:-}
work=$(mktemp -d /tmp/tarv-ferrycast2-XXXXXX)
trap 'rm -rf "$work"' EXIT

for component in ferrycast2 ferrycast2-dev; do
  cmake --install "$build" --component $component --prefix "$work/prefix" >/dev/null
done
extra=$(cd "$work/prefix" && find . -type f -o -type l |
  grep -v -e '^./include/ferrycast2/[a-z_0-9]*\.h$' -e '/libferrycast2\.so' -e '/cmake/ferrycast2/ferrycast2-' \
    -e '^./share/doc/libferrycast2-\(1\|dev\)/\(copyright\|changelog\.gz\)$' \
    -e '^./share/lintian/overrides/libferrycast2-\(1\|dev\)$' || true)
if [ -n "$extra" ]; then
  echo "installed beside the library: $extra" >&2
  exit 1
fi

library=$(find "$work/prefix" -name 'libferrycast2.so' | head -n 1)
# Every defined symbol, demangled, each in the version FERRYCAST2_1 (its own
# symbol apart): exactly the interface's list.
nm -DC --defined-only --with-symbol-versions "$library" | cut -c20- >"$work/defined"
unversioned=$(grep -v -e '@@FERRYCAST2_1$' -e '^FERRYCAST2_1$' "$work/defined" || true)
if [ -n "$unversioned" ]; then
  echo "exported outside the version FERRYCAST2_1:" >&2
  echo "$unversioned" >&2
  exit 1
fi
sed 's/@@FERRYCAST2_1$//' "$work/defined" | LC_ALL=C sort -u >"$work/exported"
# The list's symbols, and those of them a build may leave out ("? ").
grep -v '^#' "$interface" | sed 's/^? //' | LC_ALL=C sort -u >"$work/allowed"
grep '^? ' "$interface" | sed 's/^? //' | LC_ALL=C sort -u >"$work/optional"
beyond=$(LC_ALL=C comm -13 "$work/allowed" "$work/exported")
missing=$(LC_ALL=C comm -23 "$work/allowed" "$work/exported" | LC_ALL=C comm -23 - "$work/optional")
if [ -n "$beyond" ] || [ -n "$missing" ]; then
  echo "the exported symbols are not the interface's:" >&2
  [ -z "$beyond" ] || printf 'exported beyond it:\n%s\n' "$beyond" >&2
  [ -z "$missing" ] || printf 'not exported:\n%s\n' "$missing" >&2
  exit 1
fi

cmake -S "$consumer" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/consumer"
