#!/usr/bin/env bash
# Creates the cached Wine prefixes (one per platform word) if they are missing.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"

for word in $WORDS; do
  if [ "$word" = x86 ] && ! can_run_x86; then
    note "this kernel runs no 32-bit programs: no x86 Wine prefix"
    continue
  fi
  ( wine_setup_env "$word"
    if [ ! -f "$WINEPREFIX/.ready" ]; then
      note "creating the $word Wine prefix in $WINEPREFIX"
      "$WINE_LOADER" wineboot -u >/dev/null 2>&1 || die "wineboot failed for $word"
      "${WINE_LOADER/wine64/wineserver64}" -w 2>/dev/null || wineserver -w 2>/dev/null || true
      touch "$WINEPREFIX/.ready"
    fi )
done
