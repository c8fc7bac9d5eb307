# The build's lookups of what it links against the forms their installs take
# on a lab's machine, each laid out as a small install folder: PortAudio,
# tinyxml2 and OpenCV (which library a lookup takes, or that it stops with a
# message that says what to do), and MATLAB (a tree configured again against
# another installation).
# cmake -DSOURCE=<tree> -DWORK=<scratch folder> -DTOOLCHAIN=<toolchain file>
#       [-DOPENCV_SOURCE=<OpenCV source folder>] -P DepsLookupTest.cmake

set(failures 0)

# write_package(<folder> <config file name> [<target> <type> <library>]...):
# a CMake package file that defines imported targets as the libraries' own
# exports do.
function(write_package folder config)
  set(text "get_filename_component(_prefix \"\${CMAKE_CURRENT_LIST_DIR}/../../..\" ABSOLUTE)\n")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args target type file)
    string(APPEND text "add_library(${target} ${type} IMPORTED)\n")
    if(type STREQUAL "SHARED")
      string(APPEND text "set_target_properties(${target} PROPERTIES IMPORTED_IMPLIB \"\${_prefix}/${file}\"\n"
                         "  IMPORTED_LOCATION \"\${_prefix}/bin/libportaudio.dll\")\n")
    else()
      string(APPEND text "set_target_properties(${target} PROPERTIES IMPORTED_LOCATION \"\${_prefix}/${file}\")\n")
    endif()
    string(APPEND text "set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"\${_prefix}/include\")\n")
  endwhile()
  file(WRITE ${folder}/${config} "${text}")
endfunction()

function(touch folder)
  foreach(f ${ARGN})
    file(WRITE ${folder}/${f} "")
  endforeach()
endfunction()

# run_case(<name> <what to find> <expected regex> [<cache settings>...]):
# configures the lookup project in ${WORK}/<name>/build against
# ${WORK}/<name>/install; the regex is matched against what it found, or
# against its error output when it must fail.
function(run_case name find expected)
  set(dir ${WORK}/${name})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/deps/lookup -B ${dir}/build -G Ninja
            -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_CROSSCOMPILING_EMULATOR=
            -DSTIMGATE_SOURCE=${SOURCE} -DFIXTURE=${dir}/install -DFIND=${find} ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(found "")
  if(result EQUAL 0)
    file(READ ${dir}/build/found.txt found)
    set(seen "found: ${found}")
  else()
    string(REGEX REPLACE "[ \n]+" " " err "${err}")
    set(seen "failed: ${err}")
  endif()
  if(seen MATCHES "${expected}")
    message(STATUS "ok   ${name}")
  else()
    message(STATUS "FAIL ${name}\n  expected: ${expected}\n  got:      ${seen}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})

# PortAudio 19.7's package: the DLL and the static library side by side.
set(i ${WORK}/pa_19_7/install)
write_package(${i}/lib/cmake/portaudio portaudioConfig.cmake
  portaudio SHARED lib/libportaudio.dll.a portaudio_static STATIC lib/libportaudio_static.a)
touch(${i} include/portaudio.h lib/libportaudio.dll.a lib/libportaudio_static.a)
run_case(pa_19_7 portaudio "^found: portaudio_static .*/pa_19_7/install/lib/libportaudio_static.a ")

# Later versions: one target, static when built so.
set(i ${WORK}/pa_later_static/install)
write_package(${i}/lib/cmake/portaudio PortAudioConfig.cmake PortAudio::PortAudio STATIC lib/libportaudio.a)
touch(${i} include/portaudio.h lib/libportaudio.a)
run_case(pa_later_static portaudio "^found: PortAudio::PortAudio .*/pa_later_static/install/lib/libportaudio.a ")

# A DLL alone would have to ship beside acqcore: refused, saying why.
set(i ${WORK}/pa_later_dll/install)
write_package(${i}/lib/cmake/portaudio PortAudioConfig.cmake PortAudio::PortAudio SHARED lib/libportaudio.dll.a)
touch(${i} include/portaudio.h lib/libportaudio.dll.a)
run_case(pa_later_dll portaudio "^failed: .*PortAudio was found only as a DLL \\(PortAudio::PortAudio in ")

# A distribution's package: pkg-config file, static and import library.
set(i ${WORK}/pa_pkgconfig/install)
file(WRITE ${i}/lib/pkgconfig/portaudio-2.0.pc
  "prefix=${i}\nlibdir=\${prefix}/lib\nincludedir=\${prefix}/include\n\n"
  "Name: PortAudio\nDescription: Portable audio I/O\nVersion: 19\n"
  "Libs: -L\${libdir} -lportaudio\nLibs.private: -lwinmm -lm -lole32 -luuid -lsetupapi\n"
  "Cflags: -I\${includedir}\n")
touch(${i} include/portaudio.h lib/libportaudio.a lib/libportaudio.dll.a)
run_case(pa_pkgconfig portaudio
  "^found: portaudio_lib .*/pa_pkgconfig/install/lib/libportaudio.a links=winmm;m;ole32;uuid;setupapi$")

# Header and library only.
set(i ${WORK}/pa_by_name/install)
touch(${i} include/portaudio.h lib/libportaudio.a)
run_case(pa_by_name portaudio "^found: portaudio_lib .*/pa_by_name/install/lib/libportaudio.a links=winmm;ole32;uuid$")

file(MAKE_DIRECTORY ${WORK}/pa_none/install)
run_case(pa_none portaudio "^failed: .*PortAudio was not found")

# tinyxml2's own package, static; its objects carry the exports acqcore
# passes on to the plug-ins only when built with TINYXML2_EXPORT.
foreach(case exported plain)
  set(i ${WORK}/tinyxml2_${case}/install)
  write_package(${i}/lib/cmake/tinyxml2 tinyxml2-config.cmake tinyxml2::tinyxml2 STATIC lib/libtinyxml2.a)
  touch(${i} include/tinyxml2.h)
  set(drectve "")
  if(case STREQUAL "exported")
    set(drectve " -export:\"_ZN8tinyxml211XMLDocumentC1EbNS_10WhitespaceE\"")
  endif()
  file(WRITE ${i}/lib/libtinyxml2.a "!<arch>\ntinyxml2.cpp.obj ${drectve}\n")
endforeach()
run_case(tinyxml2_exported tinyxml2 "^found: tinyxml2::tinyxml2$")
run_case(tinyxml2_plain tinyxml2 "^failed: .*exports nothing.*TINYXML2_EXPORT")

# OpenCV's install on Windows: its own top-level OpenCVConfig.cmake, which
# picks a build folder by word, compiler and OpenCV_STATIC, over a static
# build of core and imgproc.
if(OPENCV_SOURCE)
  set(i ${WORK}/opencv_windows/install)
  set(OPENCV_VERSION_MAJOR 4)
  set(OPENCV_VERSION_MINOR 6)
  set(OPENCV_VERSION_PATCH 0)
  set(OPENCV_VERSION_PLAIN 4.6.0)
  set(OPENCV_VERSION_STATUS "")
  configure_file(${OPENCV_SOURCE}/cmake/templates/OpenCVConfig.root-WIN32.cmake.in ${i}/OpenCVConfig.cmake @ONLY)
  file(WRITE ${i}/x64/mingw/staticlib/OpenCVConfig.cmake
    "foreach(m opencv_core opencv_imgproc)\n"
    "  add_library(\${m} STATIC IMPORTED)\n"
    "  set_target_properties(\${m} PROPERTIES IMPORTED_LOCATION \"\${CMAKE_CURRENT_LIST_DIR}/lib\${m}460.a\")\n"
    "endforeach()\nset(OpenCV_FOUND TRUE)\n")
  run_case(opencv_windows opencv "^found: opencv_core .*/x64/mingw/staticlib/libopencv_core460.a$")
endif()

# MATLAB installations as FindMatlab reads them; the second names another
# release. The same tree is configured against one, then the other, with the
# 64-bit toolchain whichever word this run tests: a build against MATLAB is
# 64-bit only.
set(x64 -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/toolchain-x64.cmake)
foreach(release 9.14 9.13)
  set(root ${WORK}/matlab/${release})
  file(WRITE ${root}/VersionInfo.xml "<MathWorks_version_info><version>${release}.0.1</version></MathWorks_version_info>\n")
  touch(${root} extern/include/mex.h extern/include/matrix.h extern/version/c_mexapi_version.c
        extern/lib/win64/mingw64/libmex.lib extern/lib/win64/mingw64/libmx.lib)
endforeach()
run_case(matlab matlab "^found: 9.14 mexw64 .*/matlab/9.14/extern/include$" ${x64} -DMatlab_ROOT_DIR=${WORK}/matlab/9.14)
run_case(matlab matlab "^found: 9.13 mexw64 .*/matlab/9.13/extern/include$" ${x64} -DMatlab_ROOT_DIR=${WORK}/matlab/9.13)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} lookup case(s) failed")
endif()
