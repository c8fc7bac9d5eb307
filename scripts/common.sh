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

# Compiles go through ccache when it is installed, its cache beside the other
# cached builds, so a fresh clone on a machine that has built before
# recompiles only what changed. Sets CMAKE_LAUNCHER (CMake arguments).
use_ccache() {
  CMAKE_LAUNCHER=()
  command -v ccache >/dev/null || return 0
  export CCACHE_DIR=${CCACHE_DIR:-$STIMGATE_CACHE/ccache}
  # Checkouts in different folders share results: paths inside the work
  # tree are hashed relative to it.
  export CCACHE_BASEDIR=$STIMGATE_ROOT CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
  CMAKE_LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}
