# How modules consume the dependency builds of scripts/deps.sh.
#
# Plain find_package works for all of them once the configure step has read
# the prefixes list (StimgateBuild.cmake does):
#   find_package(tinyxml2 CONFIG REQUIRED)   -> tinyxml2::tinyxml2 (static)
#   find_package(PortAudio CONFIG REQUIRED)  -> PortAudio::portaudio (static, MME)
#   find_package(OpenCV CONFIG REQUIRED COMPONENTS core imgproc)
#                                             -> opencv_core, opencv_imgproc (static)
#
# tinyxml2 is special: acqcore carries it and exports its classes, and the
# plug-ins that parse XML (acqoculant) use those classes from acqcore. The
# static library is compiled with TINYXML2_EXPORT, so whichever DLL links it
# exports the classes; a second copy in a plug-in would be a second set of
# classes, so plug-ins never link it. The two helpers below say which side a
# target is on.

# stimgate_export_tinyxml2(<target>): <target> (acqcore) links all of
# tinyxml2, even the parts it does not call itself, and exports its classes.
function(stimgate_export_tinyxml2 target)
  find_package(tinyxml2 CONFIG REQUIRED)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tinyxml2::tinyxml2>")
  target_compile_definitions(${target} PRIVATE TINYXML2_EXPORT)
endfunction()

# stimgate_import_tinyxml2(<target> <exporting target>): <target> (a plug-in)
# includes tinyxml2.h in its dllimport form and takes the classes from the
# exporting module's import library.
function(stimgate_import_tinyxml2 target exporter)
  find_package(tinyxml2 CONFIG REQUIRED)
  target_include_directories(${target} PRIVATE
    $<TARGET_PROPERTY:tinyxml2::tinyxml2,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE TINYXML2_IMPORT)
  target_link_libraries(${target} PRIVATE ${exporter})
endfunction()
