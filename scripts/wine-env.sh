# Environment of every Wine run: one cached prefix per platform word, no
# debug chatter, no Mono/Gecko install prompts, and ALSA's null device as the
# default sound card so Core Audio, XAudio2 and MME find endpoints. Sourced.
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

wine_setup_env() {
  local word=$1
  export WINEPREFIX=$STIMGATE_CACHE/wine-$word
  export WINEDEBUG=${WINEDEBUG:--all}
  # A crashing test ends at once instead of waiting under the debugger
  # with the run's output pipes open. A test that needs more overrides
  # (stand-ins for Wine's own DLLs) names them in STIMGATE_DLLOVERRIDES:
  # Wine reads them as the process starts, and a Windows program cannot
  # hand them to the children it starts.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d${STIMGATE_DLLOVERRIDES:+;$STIMGATE_DLLOVERRIDES}"
  local alsa=$STIMGATE_CACHE/alsa-null.conf
  if [ ! -f "$alsa" ]; then
    mkdir -p "$STIMGATE_CACHE"
    printf '%s\n' 'pcm.!default { type null }' 'ctl.!default { type hw card 0 }' > "$alsa.tmp"
    mv "$alsa.tmp" "$alsa"
  fi
  export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$alsa
  case "$word" in
    x64) WINE_LOADER=/usr/lib/wine/wine64; unset WINEARCH ;;
    x86) WINE_LOADER=/usr/lib/wine/wine; export WINEARCH=win32 ;;
    *) die "unknown platform word '$word'" ;;
  esac
}
