#!/usr/bin/env bash
# Runs one platform word's tests under Wine: scripts/wine-tests.sh <x64|x86>
# [ctest arguments...]. For x86 on a kernel without 32-bit programs, call it
# through in_x86_world (scripts/test.sh does). Needs DISPLAY.
#
# Wine's server and the desktop's process run from before CTest starts until
# after it ends, started with no pipe of CTest's to inherit: a test that
# started them would have its output held open until they exit, and CTest
# would report their lifetime as the test's time.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
word=$1; shift
tree=$STIMGATE_ROOT/out/$word

"$STIMGATE_ROOT/scripts/wine-prefix.sh" "$word"
wine_setup_env "$word"

stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
stop_wine
# The server runs in the foreground of a watcher, so a server that ends
# before the run does (its clients then wait for ever) is reported with how
# it ended.
serverlog=$(mktemp "${TMPDIR:-/tmp}/stimgate-wineserver.XXXXXX")
( wineserver -f -p </dev/null >>"$serverlog" 2>&1
  echo "the $word Wine server ended at $(date +%T) with status $?" >>"$serverlog" ) &
server_watcher=$!
# Ready once it listens: its socket sits in the folder it works in.
for _ in $(seq 300); do
  server=$(pgrep -P "$server_watcher" | head -n1 || true)
  [ -n "$server" ] && [ -S "/proc/$server/cwd/socket" ] && break
  sleep 0.1
done
ready=$(mktemp -u "${TMPDIR:-/tmp}/stimgate-desktop.XXXXXX")
"$WINE_LOADER" "$tree/bin/desktop_keeper.exe" "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 &
for _ in $(seq 1200); do
  [ -e "$ready" ] && break
  kill -0 $! 2>/dev/null || die "the $word desktop keeper ended before its window existed"
  sleep 0.1
done
[ -e "$ready" ] || die "the $word desktop did not start within 120 s"
rm -f "$ready"

# Tests wait on devices, sockets and child processes as much as they compute.
jobs=${STIMGATE_TEST_JOBS:-$(( $(nproc) < 2 ? 2 : $(nproc) ))}
status=0
ctest --test-dir "$tree" --output-on-failure -j "$jobs" "$@" || status=$?
if [ -s "$serverlog" ]; then
  echo "== the $word Wine server said, or ended, during the run:" >&2
  cat "$serverlog" >&2
fi
rm -f "$serverlog"
exit $status
