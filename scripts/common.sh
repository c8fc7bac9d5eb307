# Shared settings of the build scripts. Sourced, never run.
# Everything that outlives a checkout (dependency builds, Wine prefixes) lives
# under one cache folder outside the work tree.
STIMGATE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
STIMGATE_CACHE=${STIMGATE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/stimgate}
STIMGATE_DEPS=$STIMGATE_CACHE/deps
STIMGATE_JOBS=${STIMGATE_JOBS:-$(nproc)}
WORDS="x64 x86"

die() { echo "error: $*" >&2; exit 1; }
note() { echo "== $*"; }

triplet_of() {
  case "$1" in
    x64) echo x86_64-w64-mingw32 ;;
    x86) echo i686-w64-mingw32 ;;
    *) die "unknown platform word '$1'" ;;
  esac
}
