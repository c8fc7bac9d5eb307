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
status=0

# What a lab installs: both words' folders, and the folder of a build against
# MATLAB (our stand-in laid out as a MATLAB installation).
"$STIMGATE_ROOT/scripts/install.sh"
for word in $WORDS; do
  "$STIMGATE_ROOT/scripts/check-install.sh" "$word" "$STIMGATE_ROOT/out/install/$word" || status=1
done
if "$STIMGATE_ROOT/scripts/build-with-matlab.sh" "$STIMGATE_ROOT/out/x64/matlab-root"; then
  "$STIMGATE_ROOT/scripts/check-install.sh" x64 "$STIMGATE_ROOT/out/install/x64-matlab" || status=1
else
  status=1
fi

start_xvfb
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
