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
foreach(target ${deliverables})
  if(TARGET ${target})
    install(FILES $<TARGET_FILE:${target}> DESTINATION .)
  endif()
endforeach()
install(FILES ${STIMGATE_PRIVATE_RUNTIME_FILES} DESTINATION .)
