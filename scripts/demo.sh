#!/usr/bin/env bash
# Sets up what is missing, builds the 64-bit system and runs a short session
# through the gateway under Wine, printing each call and its answer.
set -euo pipefail
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/xvfb.sh"

"$STIMGATE_ROOT/scripts/setup.sh"
"$STIMGATE_ROOT/scripts/build.sh" x64
start_xvfb
"$STIMGATE_ROOT/scripts/wine-run" x64 "$STIMGATE_ROOT/out/x64/bin/stimgate_demo.exe"
WINEPREFIX=$STIMGATE_CACHE/wine-x64 wineserver -k 2>/dev/null || true
