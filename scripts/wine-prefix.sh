#!/usr/bin/env bash
# Creates the cached Wine prefixes (one per platform word) if they are
# missing: scripts/wine-prefix.sh [x64|x86 ...]. One run at a time, since the
# prefixes are shared by every checkout on this machine. The x86 prefix is
# made under emulation where the kernel runs no 32-bit programs.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
. "$(dirname "$0")/x86-world.sh"

make_prefix() {
  local word=$1
  wine_setup_env "$word"
  [ -f "$WINEPREFIX/.ready" ] && return 0
  note "creating the $word Wine prefix in $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  "$WINE_LOADER" wineboot -u </dev/null >/dev/null 2>&1 || die "wineboot failed for $word"
  wineserver -w 2>/dev/null || true
  touch "$WINEPREFIX/.ready"
}

if [ -z "${STIMGATE_PREFIX_LOCKED:-}" ]; then
  mkdir -p "$STIMGATE_CACHE"
  exec 9>"$STIMGATE_CACHE/.wine-prefix.lock"
  flock 9
  export STIMGATE_PREFIX_LOCKED=1
fi
for word in ${*:-$WORDS}; do
  case "$word" in
    x64) make_prefix x64 ;;
    x86) if runs_x86_natively; then make_prefix x86; else in_x86_world "$0" x86; fi ;;
    *) die "unknown platform word '$word'" ;;
  esac
done
