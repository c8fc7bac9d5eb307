#!/usr/bin/env bash
# Lays out what a lab copies to its PC, one folder per platform word:
# out/install/<word>, from the build tree out/<word> (scripts/build.sh).
# Usage: scripts/install.sh [x64|x86 ...]
set -euo pipefail
. "$(dirname "$0")/common.sh"
for word in ${*:-$WORDS}; do
  tree=$STIMGATE_ROOT/out/$word
  [ -f "$tree/cmake_install.cmake" ] || die "the $word build is missing: run scripts/build.sh $word"
  dest=$STIMGATE_ROOT/out/install/$word
  rm -rf "$dest"
  cmake --install "$tree" --prefix "$dest" >/dev/null
  note "the $word deliverables are in $dest"
done
