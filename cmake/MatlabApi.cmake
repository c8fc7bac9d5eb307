# Where the MEX modules (stimgate, dxprobe) take MATLAB's C API from.
#
# A lab builds against its own MATLAB: Matlab_ROOT_DIR (or the environment's
# MATLAB_ROOT) names the installation, and CMake's FindMatlab takes MATLAB's
# headers and its MinGW-w64 import libraries from extern/include and
# extern/lib/win64/mingw64; matlab_add_mex adds MATLAB's API-version source.
# Then only the deliverables are built: the stand-in MATLAB and everything
# that tests against it stay out.
#
# Without a MATLAB, the modules build against our stand-in
# (standins/matlab), which provides the same targets, and the tests run.

set(Matlab_ROOT_DIR "$ENV{MATLAB_ROOT}" CACHE PATH "The MATLAB installation to build the MEX modules against (empty: the stand-in)")
set(STIMGATE_WITH_MATLAB OFF)

if(STIMGATE_PLATFORM_WORD STREQUAL "x64")
  set(STIMGATE_MEX_SUFFIX mexw64)
else()
  set(STIMGATE_MEX_SUFFIX mexw32)
endif()

if(Matlab_ROOT_DIR)
  if(NOT STIMGATE_PLATFORM_WORD STREQUAL "x64")
    message(FATAL_ERROR "A build against MATLAB is 64-bit only: MATLAB supports MinGW-w64 for its 64-bit releases")
  endif()
  set(STIMGATE_WITH_MATLAB ON)
  # FindMatlab asks MATLAB itself for its version and extension, which a
  # cross build cannot run; the installation's VersionInfo.xml tells the
  # version, and a 64-bit Windows MEX file is always .mexw64. Both are read
  # for the root of this configure: FindMatlab drops its cached extension
  # when the root changes, so the extension is a plain variable, and the
  # version is reread rather than kept from a root configured before.
  set(Matlab_MEX_EXTENSION ${STIMGATE_MEX_SUFFIX})
  set(matlab_version "")
  if(EXISTS "${Matlab_ROOT_DIR}/VersionInfo.xml")
    file(READ "${Matlab_ROOT_DIR}/VersionInfo.xml" version_info)
    if(version_info MATCHES "<version>([0-9]+\\.[0-9]+)")
      set(matlab_version ${CMAKE_MATCH_1})
    endif()
  endif()
  # Empty lets FindMatlab work the version out itself.
  set(Matlab_VERSION_STRING_INTERNAL "${matlab_version}" CACHE INTERNAL "MATLAB version (from VersionInfo.xml)" FORCE)
  # The installation lies outside the cross toolchain's root.
  set(saved_library_mode ${CMAKE_FIND_ROOT_PATH_MODE_LIBRARY})
  set(saved_include_mode ${CMAKE_FIND_ROOT_PATH_MODE_INCLUDE})
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
  find_package(Matlab REQUIRED)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ${saved_library_mode})
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ${saved_include_mode})

  # What code that calls the API links, as the stand-in's target of the same
  # name does.
  add_library(matlab_mex INTERFACE)
  target_include_directories(matlab_mex INTERFACE ${Matlab_INCLUDE_DIRS})
  target_compile_definitions(matlab_mex INTERFACE MATLAB_DEFAULT_RELEASE=R2017b MATLAB_MEX_FILE)
  target_link_libraries(matlab_mex INTERFACE ${Matlab_MEX_LIBRARY} ${Matlab_MX_LIBRARY})
endif()

# stimgate_add_mex(<target> <file base name> SOURCES ... [LIBS ...]): a MEX
# module named <base>.mexw64 or <base>.mexw32 that exports mexFunction and,
# on 64-bit, mexfilerequiredapiversion.
function(stimgate_add_mex target base)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  if(STIMGATE_WITH_MATLAB)
    # A .def names both exports, whether or not MATLAB's version source
    # marks its function for export.
    matlab_add_mex(NAME ${target} MODULE R2017b OUTPUT_NAME ${base}
                   SRC ${M_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/MexModule.def
                   LINK_TO ${M_LIBS})
  else()
    add_library(${target} MODULE ${M_SOURCES})
    stimgate_module(${target} ${base}.${STIMGATE_MEX_SUFFIX})
    target_link_libraries(${target} PRIVATE ${M_LIBS} matlab_mex)
    if(STIMGATE_PLATFORM_WORD STREQUAL "x64")
      target_link_libraries(${target} PRIVATE matlab_mex_api_version)
    endif()
  endif()
endfunction()
