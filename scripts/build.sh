#!/usr/bin/env bash
# Configures and builds one tree per platform word: out/x64 and out/x86.
# Usage: scripts/build.sh [x64|x86 ...]
# Compiles through ccache when it is installed, its cache beside the other
# cached builds, so a fresh clone on a machine that has built before
# recompiles only what changed.
set -euo pipefail
. "$(dirname "$0")/common.sh"
words=${*:-$WORDS}
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$STIMGATE_CACHE/ccache}
  # Checkouts in different folders share results: paths inside the work
  # tree are hashed relative to it.
  export CCACHE_BASEDIR=$STIMGATE_ROOT CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
for word in $words; do
  note "building $word"
  cmake -S "$STIMGATE_ROOT" -B "$STIMGATE_ROOT/out/$word" -G Ninja "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$STIMGATE_ROOT/cmake/toolchain-$word.cmake" >/dev/null \
    || die "configuring the $word build failed"
  cmake --build "$STIMGATE_ROOT/out/$word" -j "$STIMGATE_JOBS" || die "the $word build failed"
done
