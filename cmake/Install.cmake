# What a lab installs (cmake --install, scripts/install.sh): the deliverables
# of this platform word with the C++ runtime they need, in one folder. MATLAB
# loads the gateway's dependencies from the gateway's folder and acqcore
# loads its plug-ins from its own, so one flat folder serves both. Nothing
# that only tests goes there: no stand-in (our libmx and libmex least of
# all: MATLAB's own must answer), fake, fixture or test program.
set(deliverables stimgate dxprobe acqcore gzx_relay oculant_client portsetup)
if(STIMGATE_PLATFORM_WORD STREQUAL "x64")
  list(APPEND deliverables acqni acqoculant)
else()
  list(APPEND deliverables acqeyelink)
endif()
set(shipped ${STIMGATE_PRIVATE_RUNTIME_FILES})
foreach(target ${deliverables})
  if(TARGET ${target})
    list(APPEND shipped $<TARGET_FILE:${target}>)
  endif()
endforeach()
install(FILES ${shipped} DESTINATION .)

# The installed copies are stripped: debug information is most of each
# file's size and a lab PC has no use for it. It stays beside the build, in
# debug/<file>.debug, which each installed file names in its debug link (with
# the debug file's CRC), so that a debugger given that file beside the
# module reads a lab's crash against exactly the file that shipped.
# Stripping rewrites the file, so its PE checksum is computed anew.
install(CODE "
  set(shipped \"${shipped}\")
  set(objcopy \"${CMAKE_OBJCOPY}\")
  set(private_runtime \"${STIMGATE_PRIVATE_RUNTIME}\")
  set(debug_folder \"${CMAKE_BINARY_DIR}/debug\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/StripInstalled.cmake\")
")
