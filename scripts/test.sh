#!/usr/bin/env bash
# Sets up what is missing, builds both platform words and runs every test
# under Wine, the x86 ones under emulation where the kernel runs no 32-bit
# programs. Usage: scripts/test.sh [ctest arguments...]
set -euo pipefail
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/x86-world.sh"

"$STIMGATE_ROOT/scripts/setup.sh"
"$STIMGATE_ROOT/scripts/build.sh"
start_xvfb

status=0
for word in $WORDS; do
  started=$SECONDS
  if [ "$word" = x86 ] && ! runs_x86_natively; then
    note "running the x86 tests under Wine, 32-bit programs emulated by qemu-user"
    in_x86_world "$STIMGATE_ROOT/scripts/wine-tests.sh" x86 "$@" || status=1
  else
    note "running the $word tests under Wine"
    "$STIMGATE_ROOT/scripts/wine-tests.sh" "$word" "$@" || status=1
  fi
  note "$word tests took $((SECONDS - started)) s"
done
"$STIMGATE_ROOT/scripts/fuzz.sh" || status=1
exit $status
