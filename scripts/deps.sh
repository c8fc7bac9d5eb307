#!/usr/bin/env bash
# Builds the third-party libraries from Debian's source packages with the
# cross-compilers, once per package version and platform word, into the cache:
#   $STIMGATE_DEPS/<package>-<version>-<word>/
# A finished build carries a .done stamp and is reused as it is.
set -euo pipefail
. "$(dirname "$0")/common.sh"

SRC_CACHE=$STIMGATE_CACHE/src
mkdir -p "$SRC_CACHE" "$STIMGATE_DEPS"

# Unpacks a Debian source package (patches applied) and prints its folder.
source_tree() {
  local pkg=$1 dir
  dir=$(ls -d "$SRC_CACHE/$pkg"/*/ 2>/dev/null | head -n1 || true)
  if [ -z "$dir" ]; then
    rm -rf "$SRC_CACHE/$pkg.tmp" && mkdir -p "$SRC_CACHE/$pkg.tmp"
    ( cd "$SRC_CACHE/$pkg.tmp" && apt-get source -q --download-only "$pkg" >/dev/null 2>&1 ) \
      || die "apt-get source $pkg failed (are deb-src lists enabled? run scripts/setup.sh)"
    ( cd "$SRC_CACHE/$pkg.tmp" && dpkg-source -q --no-check -x ./*.dsc tree >/dev/null ) \
      || die "unpacking the $pkg source package failed"
    local version
    version=$(sed -n 's/^Version: //p' "$SRC_CACHE/$pkg.tmp"/*.dsc | head -n1)
    mkdir -p "$SRC_CACHE/$pkg"
    mv "$SRC_CACHE/$pkg.tmp/tree" "$SRC_CACHE/$pkg/$version"
    rm -rf "$SRC_CACHE/$pkg.tmp"
    dir="$SRC_CACHE/$pkg/$version/"
  fi
  echo "${dir%/}"
}

# Runs one CMake configure/build/install of a source tree for a platform word.
cmake_build() {
  local src=$1 word=$2 prefix=$3; shift 3
  local bld="$prefix.build"
  rm -rf "$bld"
  cmake -S "$src" -B "$bld" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$STIMGATE_ROOT/cmake/toolchain-$word.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$prefix.log" 2>&1 \
    && cmake --build "$bld" -j "$STIMGATE_JOBS" >>"$prefix.log" 2>&1 \
    && cmake --install "$bld" >>"$prefix.log" 2>&1 \
    || { tail -n 30 "$prefix.log" >&2; die "building $(basename "$prefix") failed; full log: $prefix.log"; }
  rm -rf "$bld"
}

# build_dep <package> <word> <builder function>
build_dep() {
  local pkg=$1 word=$2 builder=$3 src version prefix
  src=$(source_tree "$pkg")
  version=$(basename "$src")
  prefix="$STIMGATE_DEPS/$pkg-$version-$word"
  if [ ! -f "$prefix/.done" ]; then
    note "building $pkg $version for $word"
    rm -rf "$prefix"
    "$builder" "$src" "$word" "$prefix"
    touch "$prefix/.done"
  fi
  echo "$prefix" >> "$STIMGATE_DEPS/prefixes-$word.tmp"
}

build_googletest() {
  cmake_build "$1" "$2" "$3" -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=ON
}

for word in $WORDS; do
  rm -f "$STIMGATE_DEPS/prefixes-$word.tmp"
  build_dep googletest "$word" build_googletest
  # The CMake configure step reads this list to find the dependency builds.
  mv "$STIMGATE_DEPS/prefixes-$word.tmp" "$STIMGATE_DEPS/prefixes-$word.txt"
done
note "dependencies ready in $STIMGATE_DEPS"
