#!/usr/bin/env bash
# Builds the 64-bit deliverables against a MATLAB installation instead of the
# stand-in, as a lab does with its own MATLAB: MATLAB's headers and MinGW-w64
# import libraries through CMake's FindMatlab. Tree out/x64-matlab, install
# folder out/install/x64-matlab.
# Usage: scripts/build-with-matlab.sh <MATLAB root>   (or MATLAB_ROOT set)
set -euo pipefail
. "$(dirname "$0")/common.sh"
root=${1:-${MATLAB_ROOT:-}}
[ -n "$root" ] && [ -d "$root" ] || die "usage: scripts/build-with-matlab.sh <MATLAB root folder>"
root=$(cd "$root" && pwd)
tree=$STIMGATE_ROOT/out/x64-matlab
use_ccache
note "building the x64 deliverables against the MATLAB in $root"
configured=$(cmake -S "$STIMGATE_ROOT" -B "$tree" -G Ninja "${CMAKE_LAUNCHER[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$STIMGATE_ROOT/cmake/toolchain-x64.cmake" -DMatlab_ROOT_DIR="$root") \
  || die "configuring the build against MATLAB failed"
# Which install of PortAudio the build took, and how it found it.
grep -m1 '^-- PortAudio: ' <<<"$configured" || true
cmake --build "$tree" -j "$STIMGATE_JOBS" || die "the build against MATLAB failed"
rm -rf "$STIMGATE_ROOT/out/install/x64-matlab"
cmake --install "$tree" --prefix "$STIMGATE_ROOT/out/install/x64-matlab" >/dev/null
note "the deliverables built against MATLAB are in $STIMGATE_ROOT/out/install/x64-matlab"
