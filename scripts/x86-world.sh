# 32-bit programs on a kernel that runs 64-bit user code only. Sourced.
#
# Where the kernel runs i386 programs itself, nothing is needed. Elsewhere
# Debian's 32-bit Wine runs under qemu-user: qemu-i386 from Debian's trixie
# suite (bookworm's 7.2 hangs in Wine's memory reservation) is unpacked into
# the cache, never installed, and handed i386 programs through binfmt_misc
# inside a private user and mount namespace, so nothing changes outside it.
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

QEMU_CACHE=$STIMGATE_CACHE/qemu-user

# True when this kernel runs 32-bit Linux programs (and so 32-bit Wine).
runs_x86_natively() {
  [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}

# Prints the cached qemu-i386, fetching it first when no version is cached.
# The machine's own Debian lines, with the suite changed to trixie, go into a
# private list: the system's sources, lists and package cache stay as they are.
qemu_i386() {
  local cached
  cached=$(ls -d "$QEMU_CACHE"/*/usr/bin/qemu-i386 2>/dev/null | sort -V | tail -n1 || true)
  if [ -z "$cached" ]; then
    (
      exec 8>"$STIMGATE_CACHE/.qemu-user.lock"
      flock 8
      cached=$(ls -d "$QEMU_CACHE"/*/usr/bin/qemu-i386 2>/dev/null | sort -V | tail -n1 || true)
      [ -n "$cached" ] && exit 0
      fetch_qemu_user
    ) >&2 || die "could not fetch qemu-user from Debian's trixie suite"
    cached=$(ls -d "$QEMU_CACHE"/*/usr/bin/qemu-i386 2>/dev/null | sort -V | tail -n1 || true)
  fi
  [ -x "$cached" ] || die "qemu-i386 is missing from $QEMU_CACHE"
  echo "$cached"
}

fetch_qemu_user() {
  local work=$QEMU_CACHE/.apt uri sources version deb
  rm -rf "$work"
  mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/cache"
  uri=$(debian_mirror)
  printf 'Types: deb\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" > "$work/trixie.sources"
  local apt=(-o Dir::Etc::SourceList="$work/trixie.sources" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o Dir::Cache::Archives="$work/archives"
    -o APT::Sandbox::User=root -o Debug::NoLocking=1)
  note "fetching qemu-user from Debian's trixie suite ($uri)"
  apt-get "${apt[@]}" update -q >"$work/update.log" 2>&1 || { tail -n 5 "$work/update.log"; return 1; }
  version=$(apt-cache "${apt[@]}" policy qemu-user | sed -n 's/^ *Candidate: //p')
  case "$version" in ''|'(none)') echo "qemu-user is not in trixie's lists"; return 1 ;; esac
  ( cd "$work/archives" && apt-get "${apt[@]}" download -q "qemu-user=$version" >/dev/null 2>&1 ) || return 1
  deb=$(ls "$work"/archives/qemu-user_*.deb | head -n1)
  version=${version#*:}
  rm -rf "$QEMU_CACHE/$version.tmp"
  dpkg-deb -x "$deb" "$QEMU_CACHE/$version.tmp"
  [ -x "$QEMU_CACHE/$version.tmp/usr/bin/qemu-i386" ] || return 1
  mv "$QEMU_CACHE/$version.tmp" "$QEMU_CACHE/$version"
  rm -rf "$work"
  note "qemu-user $version unpacked into $QEMU_CACHE/$version"
}

# The first Debian archive URI among the machine's sources (deb822 or
# one-line form); Debian's own mirror when none is found.
debian_mirror() {
  local uri
  uri=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' \
    | grep -v -e security -e '^$' | head -n1 || true)
  [ -n "$uri" ] || uri=$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    | awk '{for (i = 2; i <= NF; i++) if ($i ~ /^(https?|file):/) {print $i; exit}}' \
    | grep -v security | head -n1 || true)
  echo "${uri:-http://deb.debian.org/debian}"
}

# in_x86_world <command...>: runs the command where i386 programs start:
# as it is on a kernel that runs them, otherwise in a private namespace whose
# binfmt_misc hands them to qemu-i386 (flag F opens the interpreter at
# registration, P keeps argv[0] as Wine expects).
in_x86_world() {
  if runs_x86_natively; then
    "$@"
    return
  fi
  local qemu
  qemu=$(qemu_i386)
  STIMGATE_X86_EMULATED=1 unshare --user --map-root-user --mount --fork bash -c '
    set -e
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    printf "%s" ":qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$0:FP" \
      > /proc/sys/fs/binfmt_misc/register
    exec "$@"' "$qemu" "$@"
}

# True when 32-bit Wine can be made to start here, one way or the other.
x86_world_available() {
  runs_x86_natively && return 0
  command -v unshare >/dev/null || return 1
  in_x86_world /usr/lib/wine/wine --version >/dev/null 2>&1
}
