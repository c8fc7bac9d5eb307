# 64-bit Windows with Debian's mingw-w64 cross-compilers (posix thread model).
set(STIMGATE_PLATFORM_WORD x64)
set(STIMGATE_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
