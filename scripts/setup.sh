#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the system:
# the mingw-w64 cross-compilers, Wine (64- and 32-bit), Xvfb, the source
# packages of the dependencies, the dependency builds and the Wine prefixes.
# Idempotent: a second run only checks.
set -euo pipefail
. "$(dirname "$0")/common.sh"

need_packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  cmake ninja-build make dpkg-dev xz-utils wine wine64 wine32:i386 libwine:i386 xvfb xauth
  libasound2 libasound2:i386 python3)
need_packages+=(clang libclang-rt-14-dev)  # the native fuzz target (scripts/fuzz.sh)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${need_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sources_ready() { apt-cache showsrc tinyxml2 2>/dev/null | grep -q '^Package:'; }

if [ ${#missing[@]} -gt 0 ] || ! sources_ready; then
  note "installing: ${missing[*]:-(source lists only)}"
  dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
  # apt-get source needs deb-src entries; Debian's default images ship without them.
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && as_root sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
    done
    [ -f /etc/apt/sources.list ] && as_root sed -n 's/^deb /deb-src /p' /etc/apt/sources.list \
      | as_root tee /etc/apt/sources.list.d/stimgate-src.list >/dev/null
  fi
  as_root apt-get update -q
  [ ${#missing[@]} -eq 0 ] || as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

for w in $WORDS; do
  command -v "$(triplet_of "$w")-g++-posix" >/dev/null || die "the $(triplet_of "$w")-g++-posix cross-compiler is missing"
done

"$STIMGATE_ROOT/scripts/deps.sh"
"$STIMGATE_ROOT/scripts/wine-prefix.sh"
