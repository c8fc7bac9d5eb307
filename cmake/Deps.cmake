# How modules consume the three libraries they link statically, found as
# each library's own install provides it: the dependency builds of
# scripts/deps.sh here (the configure step reads their prefixes list,
# StimgateBuild.cmake does), a lab's installs on CMAKE_PREFIX_PATH on Windows.
#   tinyxml2   its CMake package: tinyxml2::tinyxml2
#   PortAudio  stimgate_find_portaudio() -> portaudio_lib
#   OpenCV     stimgate_find_opencv() -> opencv_core, opencv_imgproc
# Each must be the static library: the modules carry them, so no DLL of
# theirs ships (scripts/check-install.sh checks the imports).
#
# tinyxml2 is special: acqcore carries it and exports its classes, and the
# plug-ins that parse XML (acqoculant) use those classes from acqcore. The
# static library is compiled with TINYXML2_EXPORT, so whichever DLL links it
# exports the classes; a second copy in a plug-in would be a second set of
# classes, so plug-ins never link it. The two helpers below say which side a
# target is on.

# stimgate_require_static(<target> <package> <what to do instead>): stops the
# configure when a package gave a DLL where the modules need the static
# library.
function(stimgate_require_static target package remedy)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "STATIC_LIBRARY")
    message(FATAL_ERROR "${package} was found as ${target}, a ${type}; the deliverables link it statically, "
                        "so that no DLL of it has to ship beside them: ${remedy}")
  endif()
endfunction()

function(stimgate_find_tinyxml2)
  find_package(tinyxml2 CONFIG REQUIRED)
  stimgate_require_static(tinyxml2::tinyxml2 tinyxml2 "install it built with -DBUILD_SHARED_LIBS=OFF")
  # Without the dllexport form of its own macro the library's objects carry
  # no exports, acqcore exports none of its classes, and only the link of
  # the first plug-in that uses them would fail.
  get_target_property(archive tinyxml2::tinyxml2 LOCATION)
  file(STRINGS "${archive}" exports REGEX "-export:" LIMIT_COUNT 1)
  if(NOT exports)
    message(FATAL_ERROR "The tinyxml2 library ${archive} exports nothing: acqcore exports its classes to the "
                        "plug-ins, so build it with TINYXML2_EXPORT defined (-DCMAKE_CXX_FLAGS=-DTINYXML2_EXPORT)")
  endif()
endfunction()

# stimgate_export_tinyxml2(<target>): <target> (acqcore) links all of
# tinyxml2, even the parts it does not call itself, and exports its classes.
function(stimgate_export_tinyxml2 target)
  stimgate_find_tinyxml2()
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tinyxml2::tinyxml2>")
  target_compile_definitions(${target} PRIVATE TINYXML2_EXPORT)
endfunction()

# stimgate_import_tinyxml2(<target> <exporting target>): <target> (a plug-in)
# includes tinyxml2.h in its dllimport form and takes the classes from the
# exporting module's import library.
function(stimgate_import_tinyxml2 target exporter)
  stimgate_find_tinyxml2()
  target_include_directories(${target} PRIVATE
    $<TARGET_PROPERTY:tinyxml2::tinyxml2,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE TINYXML2_IMPORT)
  target_link_libraries(${target} PRIVATE ${exporter})
endfunction()

# stimgate_find_opencv(): OpenCV's core and imgproc from its OpenCVConfig.
# The package OpenCV installs on Windows picks its static or its DLL build by
# OpenCV_STATIC, and without it by BUILD_SHARED_LIBS, which this project
# leaves unset: so it would look for DLLs only.
macro(stimgate_find_opencv)
  set(OpenCV_STATIC ON)
  find_package(OpenCV CONFIG REQUIRED COMPONENTS core imgproc)
  foreach(module opencv_core opencv_imgproc)
    stimgate_require_static(${module} OpenCV "install it built with -DBUILD_SHARED_LIBS=OFF")
  endforeach()
endmacro()

# stimgate_find_portaudio(): PortAudio as its installs provide it, tried in
# this order, and made the target portaudio_lib:
#   - its CMake package: PortAudio 19.7 exports portaudio (the DLL) and
#     portaudio_static, later versions PortAudio::PortAudio;
#   - pkg-config's portaudio-2.0 (PortAudio's autotools install, a MinGW-w64
#     distribution's package);
#   - portaudio.h and the library by name.
# The static library is taken wherever an install has both.
function(stimgate_find_portaudio)
  if(TARGET portaudio_lib)
    return()
  endif()
  # Found once, used by acqcore and the dependency tests alike.
  set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
  set(shared "")

  find_package(PortAudio CONFIG QUIET NAMES PortAudio portaudio)
  foreach(candidate PortAudio::PortAudio portaudio_static portaudio)
    if(NOT TARGET ${candidate})
      continue()
    endif()
    get_target_property(type ${candidate} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      add_library(portaudio_lib ALIAS ${candidate})
      message(STATUS "PortAudio: ${candidate} from its CMake package in ${PortAudio_DIR}")
      return()
    endif()
    list(APPEND shared "${candidate} in ${PortAudio_DIR}")
  endforeach()

  # A cross build asks the target's pkg-config, which leaves the build
  # machine's own packages out.
  if(CMAKE_CROSSCOMPILING AND NOT PKG_CONFIG_EXECUTABLE AND NOT DEFINED ENV{PKG_CONFIG})
    execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine
                    OUTPUT_VARIABLE machine OUTPUT_STRIP_TRAILING_WHITESPACE)
    find_program(PKG_CONFIG_EXECUTABLE NAMES ${machine}-pkg-config)
  endif()
  find_package(PkgConfig QUIET)
  set(how "by name")
  set(links winmm ole32 uuid)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(PC_PORTAUDIO QUIET portaudio-2.0)
  endif()
  if(PC_PORTAUDIO_FOUND)
    set(how "pkg-config portaudio-2.0")
    # What a static link needs besides the library itself. Only the include
    # folders are taken of its compile flags: the -mthreads of the autotools
    # file belongs to GCC's win32 thread model, and ours is posix.
    set(links ${PC_PORTAUDIO_STATIC_LIBRARIES})
    list(REMOVE_ITEM links portaudio)
  endif()
  find_path(PortAudio_INCLUDE_DIR portaudio.h HINTS ${PC_PORTAUDIO_INCLUDE_DIRS})
  # By file name, so that the static library wins over a DLL's import
  # library in the same folder.
  find_library(PortAudio_LIBRARY NAMES libportaudio.a libportaudio_static.a
               HINTS ${PC_PORTAUDIO_STATIC_LIBRARY_DIRS})
  if(NOT PortAudio_INCLUDE_DIR OR NOT PortAudio_LIBRARY)
    if(PC_PORTAUDIO_FOUND)
      list(APPEND shared "pkg-config's portaudio-2.0 in ${PC_PORTAUDIO_LIBRARY_DIRS}")
    endif()
    if(shared)
      list(JOIN shared ", " shared)
      message(FATAL_ERROR "PortAudio was found only as a DLL (${shared}); the deliverables link it statically, "
                          "so that no DLL of it has to ship: install its static library too "
                          "(19.7: portaudio_static; later: -DBUILD_SHARED_LIBS=OFF)")
    endif()
    message(FATAL_ERROR "PortAudio was not found: put its install on CMAKE_PREFIX_PATH (its CMake package, "
                        "or lib/pkgconfig/portaudio-2.0.pc, or include/portaudio.h with lib/libportaudio.a)")
  endif()
  add_library(portaudio_lib STATIC IMPORTED GLOBAL)
  set_target_properties(portaudio_lib PROPERTIES
    IMPORTED_LOCATION "${PortAudio_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${PortAudio_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${links}")
  message(STATUS "PortAudio: ${PortAudio_LIBRARY} (${how})")
endfunction()
