#!/usr/bin/env bash
# Configures and builds one tree per platform word: out/x64 and out/x86.
# Usage: scripts/build.sh [x64|x86 ...]
set -euo pipefail
. "$(dirname "$0")/common.sh"
words=${*:-$WORDS}
use_ccache
for word in $words; do
  note "building $word"
  cmake -S "$STIMGATE_ROOT" -B "$STIMGATE_ROOT/out/$word" -G Ninja "${CMAKE_LAUNCHER[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$STIMGATE_ROOT/cmake/toolchain-$word.cmake" >/dev/null \
    || die "configuring the $word build failed"
  cmake --build "$STIMGATE_ROOT/out/$word" -j "$STIMGATE_JOBS" || die "the $word build failed"
done
