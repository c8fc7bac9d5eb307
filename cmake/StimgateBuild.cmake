# Build conventions shared by every module of the system.

# Every module and program lands in one folder, beside the runtime DLLs.
set(STIMGATE_BIN ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${STIMGATE_BIN})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${STIMGATE_BIN})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX __USE_MINGW_ANSI_STDIO=1)
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type)

# One C++ runtime for all modules: classes, strings and exceptions cross
# module boundaries, and the 32-bit DWARF unwinder can only throw across
# modules that share libgcc. So everything links the shared runtime DLLs,
# under private names (cmake/private_runtime.cpp says why).
string(APPEND CMAKE_EXE_LINKER_FLAGS " -shared-libgcc")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -shared-libgcc")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " -shared-libgcc")

# Debian's cross-compilers keep the DLLs among their libraries, a MinGW-w64
# on Windows beside the compiler.
set(STIMGATE_RUNTIME_DLLS)
get_filename_component(compiler_folder ${CMAKE_CXX_COMPILER} DIRECTORY)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}")
    set(path ${compiler_folder}/${dll})
  endif()
  if(EXISTS "${path}")
    list(APPEND STIMGATE_RUNTIME_DLLS ${path})
  endif()
endforeach()
if(NOT STIMGATE_RUNTIME_DLLS MATCHES "libstdc\\+\\+-6.dll" OR NOT STIMGATE_RUNTIME_DLLS MATCHES "libwinpthread-1.dll")
  message(FATAL_ERROR "The mingw-w64 runtime DLLs were not found beside ${CMAKE_CXX_COMPILER}")
endif()

# The renaming tool runs on the build machine: built here with its compiler
# (a cross build's host compiler, or a native build's own).
if(CMAKE_CROSSCOMPILING)
  find_program(STIMGATE_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
else()
  set(STIMGATE_HOST_CXX ${CMAKE_CXX_COMPILER})
endif()
set(private_runtime_source ${CMAKE_CURRENT_LIST_DIR}/private_runtime.cpp)
set(STIMGATE_PRIVATE_RUNTIME ${CMAKE_BINARY_DIR}/host-tools/private_runtime${CMAKE_HOST_EXECUTABLE_SUFFIX})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${private_runtime_source})
if(NOT EXISTS ${STIMGATE_PRIVATE_RUNTIME} OR ${private_runtime_source} IS_NEWER_THAN ${STIMGATE_PRIVATE_RUNTIME})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-tools)
  execute_process(COMMAND ${STIMGATE_HOST_CXX} -std=c++17 -O2 -o ${STIMGATE_PRIVATE_RUNTIME} ${private_runtime_source}
                  RESULT_VARIABLE built ERROR_VARIABLE errors)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "Building the runtime renaming tool with ${STIMGATE_HOST_CXX} failed:\n${errors}")
  endif()
endif()

# Every link ends by pointing its module at the private names.
foreach(lang C CXX)
  foreach(rule CREATE_SHARED_LIBRARY CREATE_SHARED_MODULE LINK_EXECUTABLE)
    list(APPEND CMAKE_${lang}_${rule} "\"${STIMGATE_PRIVATE_RUNTIME}\" <TARGET>")
  endforeach()
endforeach()

# The runtime's file names as they ship, and its files in bin.
set(STIMGATE_PRIVATE_RUNTIME_NAMES)
set(STIMGATE_PRIVATE_RUNTIME_FILES)
foreach(dll ${STIMGATE_RUNTIME_DLLS})
  get_filename_component(name ${dll} NAME)
  execute_process(COMMAND ${STIMGATE_PRIVATE_RUNTIME} --name ${name}
                  OUTPUT_VARIABLE private_name OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND STIMGATE_PRIVATE_RUNTIME_NAMES ${private_name})
  list(APPEND STIMGATE_PRIVATE_RUNTIME_FILES ${STIMGATE_BIN}/${private_name})
endforeach()

# Copied by every build, so a compiler update reaches bin without a new
# configure.
set(copy_runtime)
foreach(dll ${STIMGATE_RUNTIME_DLLS})
  list(APPEND copy_runtime COMMAND ${STIMGATE_PRIVATE_RUNTIME} --copy ${dll} ${STIMGATE_BIN})
endforeach()
add_custom_target(runtime_dlls ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${STIMGATE_BIN}
  ${copy_runtime}
  COMMENT "Refreshing the C++ runtime DLLs in bin under their private names"
  VERBATIM)

# Dependency builds from scripts/deps.sh (the cache outside the checkout).
set(STIMGATE_CACHE "$ENV{STIMGATE_CACHE}")
if(NOT STIMGATE_CACHE)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(STIMGATE_CACHE "$ENV{XDG_CACHE_HOME}/stimgate")
  else()
    set(STIMGATE_CACHE "$ENV{HOME}/.cache/stimgate")
  endif()
endif()
set(STIMGATE_PREFIXES_FILE ${STIMGATE_CACHE}/deps/prefixes-${STIMGATE_PLATFORM_WORD}.txt)
if(EXISTS ${STIMGATE_PREFIXES_FILE})
  file(STRINGS ${STIMGATE_PREFIXES_FILE} STIMGATE_DEP_PREFIXES)
  list(APPEND CMAKE_FIND_ROOT_PATH ${STIMGATE_DEP_PREFIXES})
  list(APPEND CMAKE_PREFIX_PATH ${STIMGATE_DEP_PREFIXES})
elseif(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "The dependency builds are missing (${STIMGATE_PREFIXES_FILE}): run scripts/setup.sh")
endif()
# A native build on Windows finds them through CMAKE_PREFIX_PATH (README).

# stimgate_module(<target> <file name>): a module named exactly as it ships
# (no "lib" prefix), e.g. acqcore_x64.dll or stimgate.mexw64.
function(stimgate_module target file_name)
  get_filename_component(base ${file_name} NAME_WE)
  get_filename_component(ext ${file_name} LAST_EXT)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext}
                        IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
endfunction()

# The MATLAB API: a lab's MATLAB installation or our stand-in.
include(MatlabApi)

# Tests are built where the stand-ins are: not in a build against MATLAB.
if(NOT STIMGATE_WITH_MATLAB)
  find_package(GTest CONFIG REQUIRED)
endif()
# stimgate_test(<name> SOURCES ... [LIBS ...] [INPUT_TESTS <gtest filter>]
#               [PARTS <suffix> <gtest filter> ...]):
# a GoogleTest program run by CTest. The tests named by INPUT_TESTS move the
# desktop's one cursor or feed its input, which every process shares, so they
# run as a test of their own (<name>_input) that holds the "input" lock. Each
# PARTS pair runs the tests its filter names as <name>_<suffix>, so that a
# long program under emulation stays well inside the time limit and its
# parts run side by side; <name> runs the rest.
function(stimgate_test name)
  cmake_parse_arguments(T "" "INPUT_TESTS" "SOURCES;LIBS;PARTS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  target_link_libraries(${name} PRIVATE test_support)
  set(elsewhere ${T_INPUT_TESTS})
  if(T_INPUT_TESTS)
    add_test(NAME ${name}_input COMMAND ${name} --gtest_color=no "--gtest_filter=${T_INPUT_TESTS}"
             WORKING_DIRECTORY ${STIMGATE_BIN})
    set_tests_properties(${name}_input PROPERTIES TIMEOUT 600 LABELS ${STIMGATE_PLATFORM_WORD}
                         RESOURCE_LOCK input)
  endif()
  while(T_PARTS)
    list(POP_FRONT T_PARTS suffix part)
    set(filter "${part}")
    if(T_INPUT_TESTS)
      set(filter "${part}-${T_INPUT_TESTS}")
    endif()
    add_test(NAME ${name}_${suffix} COMMAND ${name} --gtest_color=no "--gtest_filter=${filter}"
             WORKING_DIRECTORY ${STIMGATE_BIN})
    set_tests_properties(${name}_${suffix} PROPERTIES TIMEOUT 600 LABELS ${STIMGATE_PLATFORM_WORD})
    if(elsewhere)
      set(elsewhere "${elsewhere}:${part}")
    else()
      set(elsewhere "${part}")
    endif()
  endwhile()
  set(filter "")
  if(elsewhere)
    set(filter "--gtest_filter=-${elsewhere}")
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no ${filter} WORKING_DIRECTORY ${STIMGATE_BIN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS ${STIMGATE_PLATFORM_WORD})
endfunction()

if(STIMGATE_PLATFORM_WORD STREQUAL "x64")
  set(STIMGATE_RELAY_SUFFIX 64)
else()
  set(STIMGATE_RELAY_SUFFIX 32)
endif()

# stimgate_add_dirs(<parent> <folder>...): adds each folder that has a
# CMakeLists.txt, honouring STIMGATE_SUBSET.
function(stimgate_add_dirs parent)
  foreach(dir ${ARGN})
    if(NOT EXISTS ${parent}/${dir}/CMakeLists.txt)
      continue()
    endif()
    if(STIMGATE_SUBSET AND NOT dir IN_LIST STIMGATE_SUBSET)
      continue()
    endif()
    add_subdirectory(${parent}/${dir})
  endforeach()
endfunction()
