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
# modules that share libgcc. So everything links the shared runtime DLLs.
string(APPEND CMAKE_EXE_LINKER_FLAGS " -shared-libgcc")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -shared-libgcc")

set(STIMGATE_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    list(APPEND STIMGATE_RUNTIME_DLLS ${path})
  endif()
endforeach()
if(NOT STIMGATE_RUNTIME_DLLS MATCHES "libstdc\\+\\+-6.dll" OR NOT STIMGATE_RUNTIME_DLLS MATCHES "libwinpthread-1.dll")
  message(FATAL_ERROR "The mingw-w64 runtime DLLs were not found beside ${CMAKE_CXX_COMPILER}")
endif()
# Copied by every build, so a compiler update reaches bin without a new
# configure.
add_custom_target(runtime_dlls ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${STIMGATE_BIN}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${STIMGATE_RUNTIME_DLLS} ${STIMGATE_BIN}
  COMMENT "Refreshing the C++ runtime DLLs in bin"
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
if(NOT EXISTS ${STIMGATE_PREFIXES_FILE})
  message(FATAL_ERROR "The dependency builds are missing (${STIMGATE_PREFIXES_FILE}): run scripts/setup.sh")
endif()
file(STRINGS ${STIMGATE_PREFIXES_FILE} STIMGATE_DEP_PREFIXES)
list(APPEND CMAKE_FIND_ROOT_PATH ${STIMGATE_DEP_PREFIXES})
list(APPEND CMAKE_PREFIX_PATH ${STIMGATE_DEP_PREFIXES})

# stimgate_module(<target> <file name>): a module named exactly as it ships
# (no "lib" prefix), e.g. acqcore_x64.dll or stimgate.mexw64.
function(stimgate_module target file_name)
  get_filename_component(base ${file_name} NAME_WE)
  get_filename_component(ext ${file_name} LAST_EXT)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext}
                        IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
endfunction()

# stimgate_test(<name> SOURCES ... LIBS ...): a GoogleTest program run under
# Wine by CTest through the crosscompiling emulator.
find_package(GTest CONFIG REQUIRED)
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
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testing/support)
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
