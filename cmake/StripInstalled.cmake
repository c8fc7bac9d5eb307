# Runs at install time (cmake/Install.cmake): strips each installed copy of
# the files in `shipped`, keeping their debug information in `debug_folder`.
if(NOT objcopy)
  message(FATAL_ERROR "objcopy was not found beside the compiler: the installed files cannot be stripped")
endif()
file(MAKE_DIRECTORY "${debug_folder}")
foreach(built ${shipped})
  get_filename_component(name "${built}" NAME)
  set(debug_file "${debug_folder}/${name}.debug")
  set(installed "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${name}")
  execute_process(COMMAND "${objcopy}" --only-keep-debug "${built}" "${debug_file}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${objcopy}" --strip-unneeded "--add-gnu-debuglink=${debug_file}" "${installed}"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${private_runtime}" --checksum "${installed}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
