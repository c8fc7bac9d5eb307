# Shared part of the two toolchain files; STIMGATE_TRIPLET and
# STIMGATE_PLATFORM_WORD are set by the including file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${STIMGATE_PLATFORM_WORD})

find_program(STIMGATE_CXX ${STIMGATE_TRIPLET}-g++-posix)
find_program(STIMGATE_CC ${STIMGATE_TRIPLET}-gcc-posix)
find_program(STIMGATE_RC ${STIMGATE_TRIPLET}-windres)
if(NOT STIMGATE_CXX OR NOT STIMGATE_CC OR NOT STIMGATE_RC)
  message(FATAL_ERROR "The ${STIMGATE_TRIPLET} posix cross-compilers are missing: run scripts/setup.sh")
endif()
set(CMAKE_C_COMPILER ${STIMGATE_CC})
set(CMAKE_CXX_COMPILER ${STIMGATE_CXX})
set(CMAKE_RC_COMPILER ${STIMGATE_RC})

set(CMAKE_FIND_ROOT_PATH /usr/${STIMGATE_TRIPLET})
list(APPEND CMAKE_FIND_ROOT_PATH $ENV{STIMGATE_DEPS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Raw 8-byte sample words travel in double slots: the x87 unit would quieten
# signalling-NaN patterns on a load/store, so 32-bit code uses SSE2 for floats.
if(STIMGATE_PLATFORM_WORD STREQUAL "x86")
  set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
  set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run;${STIMGATE_PLATFORM_WORD})
