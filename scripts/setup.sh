#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the system:
# the mingw-w64 cross-compilers, ccache, Wine (64- and 32-bit) with Mesa's
# software renderer for Direct3D, Xvfb, the source packages of the
# dependencies, the dependency builds, qemu-user where the kernel runs no
# 32-bit programs, and the Wine prefixes. Idempotent: a second run only checks.
set -euo pipefail
. "$(dirname "$0")/common.sh"
. "$(dirname "$0")/x86-world.sh"

# Wine's display driver loads the X extension libraries it finds: without
# XRandR it reports a fixed 60 Hz mode, without XInput2 it cannot confine
# the cursor. Both words get the same set (Wine only recommends them), so
# that their screens behave alike.
need_packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  cmake ninja-build make pkg-config dpkg-dev xz-utils ccache wine wine64 wine32:i386 libwine:i386 xvfb xauth
  libxrandr2 libxrandr2:i386 libxi6 libxi6:i386 libxinerama1 libxinerama1:i386 libxcursor1 libxcursor1:i386
  libxcomposite1 libxcomposite1:i386 libxfixes3 libxfixes3:i386 libxrender1 libxrender1:i386
  libxext6 libxext6:i386 libxxf86vm1 libxxf86vm1:i386 libasound2 libasound2:i386 libgl1 libgl1:i386 libglx-mesa0 libglx-mesa0:i386
  libgl1-mesa-dri libgl1-mesa-dri:i386 python3 util-linux)
need_packages+=(clang libclang-rt-14-dev)  # the native fuzz target (scripts/fuzz.sh)
# Media Foundation decodes movies through GStreamer: without the base set it
# opens no file at all, and the good set holds the AVI demuxer and the JPEG
# decoder (Wine only recommends them).
need_packages+=(gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386)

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
runs_x86_natively || qemu_i386 >/dev/null
"$STIMGATE_ROOT/scripts/wine-prefix.sh"
