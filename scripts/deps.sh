#!/usr/bin/env bash
# Builds the third-party libraries from Debian's source packages with the
# cross-compilers into the cache, once per package version, platform word and
# build key:
#   $STIMGATE_DEPS/<package>-<version>-<word>-<key>/
# The key hashes what decides the result: the build recipe, the toolchain
# files, the cross-compilers' versions and the dependencies built before it.
# A finished build carries a .done stamp holding its key, written last; a
# folder whose stamp is missing, empty or different is built again.
#
# What the modules get (all static, so nothing but our own modules and the
# C++ runtime DLLs ships in bin):
#   googletest   GTest::gtest, GTest::gmock, GTest::gtest_main
#   tinyxml2     tinyxml2::tinyxml2, compiled with TINYXML2_EXPORT so that the
#                DLL that links it (acqcore) exports its classes
#   portaudio19  libportaudio.a with portaudio-2.0.pc, MME host API only
#   opencv       opencv_core, opencv_imgproc (C interface included), with
#                Debian's zlib linked in for core
set -euo pipefail
. "$(dirname "$0")/common.sh"

SRC_CACHE=$STIMGATE_CACHE/src
mkdir -p "$SRC_CACHE" "$STIMGATE_DEPS"

# One run at a time: the cache is shared by every checkout on this machine.
exec 9>"$STIMGATE_DEPS/.lock"
flock 9

# Unpacks a Debian source package (patches applied) and prints its folder.
# The newest version comes first; one whose sources the mirror no longer
# serves (a security update, say) falls back to the next one listed.
source_tree() {
  local pkg=$1 dir version tmp=$SRC_CACHE/$1.tmp
  dir=$(ls -d "$SRC_CACHE/$pkg"/*/ 2>/dev/null | head -n1 || true)
  if [ -z "$dir" ]; then
    local fetched=
    for version in $(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V); do
      rm -rf "$tmp" && mkdir -p "$tmp"
      if ( cd "$tmp" && apt-get source -q --download-only "$pkg=$version" >/dev/null 2>&1 ); then
        fetched=$version
        break
      fi
    done
    [ -n "$fetched" ] || die "apt-get source $pkg failed (are deb-src lists enabled? run scripts/setup.sh)"
    ( cd "$tmp" && dpkg-source -q --no-check -x ./*.dsc tree >/dev/null ) \
      || die "unpacking the $pkg source package failed"
    # The epoch ("1:") stays out of folder names.
    version=${fetched#*:}
    mkdir -p "$SRC_CACHE/$pkg"
    mv "$tmp/tree" "$SRC_CACHE/$pkg/$version"
    rm -rf "$tmp"
    dir="$SRC_CACHE/$pkg/$version/"
  fi
  echo "${dir%/}"
}

# What a build of a package for a platform word depends on, besides its
# sources: hashed into its folder name.
build_key() {
  local pkg=$1 word=$2 builder=$3 triplet
  triplet=$(triplet_of "$word")
  {
    declare -f "$builder" logged cmake_configure cmake_build
    cat "$STIMGATE_ROOT/cmake/toolchain-$word.cmake" "$STIMGATE_ROOT/cmake/toolchain-mingw.cmake"
    "$triplet-g++-posix" --version
    "$triplet-gcc-posix" --version
    cmake --version
    cat "$STIMGATE_DEPS/prefixes-$word.tmp" 2>/dev/null || true
  } | sha1sum | cut -c1-12
}

# The install folder of a package for a platform word (after build_dep).
dep_prefix() {
  grep -m1 "/$1-[^/]*-$2-[0-9a-f]*\$" "$STIMGATE_DEPS/prefixes-$2.tmp" \
    || die "no build of $1 for $2 yet"
}

# logged <prefix> <command...>: runs one build step into the build's log; a
# failure shows the log's tail and stops the whole run.
logged() {
  local prefix=$1; shift
  "$@" >>"$prefix.log" 2>&1 \
    || { tail -n 30 "$prefix.log" >&2; die "building $(basename "$prefix") failed (step: $1 $2); full log: $prefix.log"; }
}

cmake_configure() {
  local src=$1 word=$2 prefix=$3; shift 3
  logged "$prefix" cmake -S "$src" -B "$prefix.build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$STIMGATE_ROOT/cmake/toolchain-$word.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
}

# Runs one CMake configure/build/install of a source tree for a platform word.
cmake_build() {
  local prefix=$3
  cmake_configure "$@"
  logged "$prefix" cmake --build "$prefix.build" -j "$STIMGATE_JOBS"
  logged "$prefix" cmake --install "$prefix.build"
}

# build_dep <package> <word> <builder function>
build_dep() {
  local pkg=$1 word=$2 builder=$3 src prefix key
  src=$(source_tree "$pkg")
  key=$(build_key "$pkg" "$word" "$builder")
  prefix=$STIMGATE_DEPS/$pkg-$(basename "$src")-$word-$key
  if [ "$(cat "$prefix/.done" 2>/dev/null)" != "$key" ]; then
    note "building $pkg $(basename "$src") for $word"
    rm -rf "$prefix" "$prefix.build" "$prefix.log"
    local started=$SECONDS
    "$builder" "$src" "$word" "$prefix"
    rm -rf "$prefix.build"
    echo "$key" > "$prefix/.done.tmp"
    mv "$prefix/.done.tmp" "$prefix/.done"
    note "built $pkg for $word in $((SECONDS - started)) s"
  fi
  echo "$prefix" >> "$STIMGATE_DEPS/prefixes-$word.tmp"
}

build_googletest() {
  cmake_build "$1" "$2" "$3" -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=ON
}

# acqcore links the static library whole and exports its classes to the
# plug-ins, so the objects carry the dllexport form of tinyxml2's own macro.
# CXXFLAGS adds to the toolchain's flags instead of replacing them.
build_tinyxml2() {
  CXXFLAGS=-DTINYXML2_EXPORT cmake_build "$1" "$2" "$3" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -Dtinyxml2_BUILD_TESTING=OFF
}

# PortAudio as a lab's own install provides it: Debian's 19.6, whose CMake
# project installs only its DLL, is built and installed with its own
# autotools, giving the static library, portaudio.h and the pkg-config file
# portaudio-2.0.pc that the build finds it by. The source is copied first:
# its makefile builds in the source folder only. Only the library is made,
# not PortAudio's tests; the 32-bit one takes the toolchain's SSE2 flags.
build_portaudio19() {
  local src=$1 word=$2 prefix=$3 triplet cflags="-O2 -DNDEBUG"
  triplet=$(triplet_of "$word")
  [ "$word" = x86 ] && cflags="$cflags -msse2 -mfpmath=sse"
  rm -rf "$prefix.build" && cp -r "$src" "$prefix.build"
  ( cd "$prefix.build"
    logged "$prefix" ./configure --host="$triplet" --prefix="$prefix" --enable-static --disable-shared \
      --with-winapi=wmme --disable-dependency-tracking CC="$triplet-gcc-posix" CFLAGS="$cflags"
    logged "$prefix" make -j "$STIMGATE_JOBS" lib/libportaudio.la
    logged "$prefix" make install )
}

# zlib only feeds OpenCV's core (its file storage): static, linked in by path.
# Debian's copy lacks the win32 folder the DLL needs, so only the static
# library is built, and installed by hand with the generated zconf.h.
build_zlib() {
  local src=$1 word=$2 prefix=$3
  cmake_configure "$src" "$word" "$prefix"
  logged "$prefix" cmake --build "$prefix.build" --target zlibstatic -j "$STIMGATE_JOBS"
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$src/zlib.h" "$prefix.build/zconf.h" "$prefix/include/"
  cp "$prefix.build/libzlibstatic.a" "$prefix/lib/libz.a"
}

# Only core and imgproc, static, with everything that would need a library
# we do not have, or a download, switched off (Debian's copy has no 3rdparty
# folder). No CPU dispatch beyond SSE2: mingw-w64 cannot align the stack for
# AVX spills, and the eye-image transforms are small.
build_opencv() {
  local zlib
  zlib=$(dep_prefix zlib "$2")
  cmake_build "$1" "$2" "$3" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_LIST=core,imgproc \
    -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
    -DBUILD_opencv_apps=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_python2=OFF -DBUILD_opencv_python3=OFF \
    -DBUILD_opencv_js=OFF -DBUILD_opencv_world=OFF -DINSTALL_C_EXAMPLES=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF \
    -DBUILD_ZLIB=OFF -DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include" \
    -DWITH_IPP=OFF -DWITH_OPENCL=OFF -DWITH_FFMPEG=OFF -DWITH_ITT=OFF -DWITH_TBB=OFF -DWITH_OPENMP=OFF \
    -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF -DWITH_PROTOBUF=OFF -DWITH_ADE=OFF -DWITH_QUIRC=OFF \
    -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF -DWITH_JASPER=OFF \
    -DWITH_OPENEXR=OFF -DWITH_GDAL=OFF -DWITH_GDCM=OFF -DWITH_IMGCODEC_HDR=OFF -DWITH_IMGCODEC_SUNRASTER=OFF \
    -DWITH_IMGCODEC_PXM=OFF -DWITH_IMGCODEC_PFM=OFF -DWITH_DSHOW=OFF -DWITH_MSMF=OFF -DWITH_DIRECTX=OFF \
    -DWITH_WIN32UI=OFF -DWITH_GTK=OFF -DWITH_QT=OFF -DWITH_VTK=OFF -DWITH_1394=OFF -DWITH_GSTREAMER=OFF \
    -DWITH_CUDA=OFF -DWITH_VA=OFF -DWITH_VA_INTEL=OFF -DWITH_OPENVX=OFF -DWITH_CAROTENE=OFF -DWITH_FLATBUFFERS=OFF \
    -DCV_TRACE=OFF -DENABLE_PRECOMPILED_HEADERS=OFF -DCPU_BASELINE=SSE2 -DCPU_DISPATCH= \
    -DOPENCV_DOWNLOAD_TRIES_LIST=
}

for word in $WORDS; do
  rm -f "$STIMGATE_DEPS/prefixes-$word.tmp"
  build_dep googletest "$word" build_googletest
  build_dep tinyxml2 "$word" build_tinyxml2
  build_dep portaudio19 "$word" build_portaudio19
  build_dep zlib "$word" build_zlib
  build_dep opencv "$word" build_opencv
  # The CMake configure step reads this list to find the dependency builds.
  mv "$STIMGATE_DEPS/prefixes-$word.tmp" "$STIMGATE_DEPS/prefixes-$word.txt"
done
note "dependencies ready in $STIMGATE_DEPS"
