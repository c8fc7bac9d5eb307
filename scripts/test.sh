#!/usr/bin/env bash
# Sets up what is missing, builds both platform words and runs every test
# under Wine. Usage: scripts/test.sh [ctest arguments...]
set -euo pipefail
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/wine-env.sh"

"$STIMGATE_ROOT/scripts/setup.sh"
"$STIMGATE_ROOT/scripts/build.sh"
start_xvfb

status=0
for word in $WORDS; do
  if [ "$word" = x86 ] && ! can_run_x86; then
    note "x86 tests skipped: this kernel runs no 32-bit programs, so 32-bit Wine cannot start (the x86 build above still compiled every module and test)"
    continue
  fi
  note "running the $word tests under Wine"
  # Start Wine's server and services first, detached from CTest's pipes:
  # otherwise the first test's output pipe stays open until they exit.
  ( wine_setup_env "$word" && wineserver -p ) </dev/null >/dev/null 2>&1 || true
  "$STIMGATE_ROOT/scripts/wine-run" "$word" cmd /c exit </dev/null >/dev/null 2>&1 || true
  ctest --test-dir "$STIMGATE_ROOT/out/$word" --output-on-failure -j "${STIMGATE_TEST_JOBS:-4}" "$@" || status=1
done
"$STIMGATE_ROOT/scripts/fuzz.sh" || status=1
# Wine keeps its server alive for a few seconds; end it so the run exits at once.
for word in $WORDS; do
  WINEPREFIX=$STIMGATE_CACHE/wine-$word wineserver -k 2>/dev/null || true
done
exit $status
