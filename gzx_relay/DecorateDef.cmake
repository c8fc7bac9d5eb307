# cmake -P DecorateDef.cmake -DIN=<names.def> -DOUT=<def> -DNM=<nm> -DWORD=<x64|x86>
#                            -DOBJECTS=<a|b|...>
# Puts the names the compiler gave into the export names:
# - a name marked CXX_DECORATED has C++ linkage; it is exported under its
#   mangled name, found in the objects (plus @N on 32-bit builds when it is
#   stdcall).
# - on 32-bit builds the C stdcall twins are _gzxs_X@N in the objects. The
#   .def names them gzxs_X@N and the library links with --kill-at, so the
#   DLL exports gzxs_X while its import library binds callers' gzxs_X@N.
#   --kill-at would strip the @N of a decorated name too, so those keep it
#   through an explicit export name (name == name).
file(READ ${IN} names)
string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND ${NM} --defined-only ${objects} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on the GZX_Relay objects")
endif()
if(WORD STREQUAL "x86")
  set(prefix "_")  # i686's user label prefix
else()
  set(prefix "")
endif()

string(REGEX MATCHALL "CXX_DECORATED [A-Za-z0-9_]+" marked "${names}")
foreach(mark ${marked})
  string(REPLACE "CXX_DECORATED " "" name "${mark}")
  string(LENGTH "${name}" length)
  # Itanium mangling: _Z, the name's length, the name, its parameter types.
  string(REGEX MATCHALL " ${prefix}_Z${length}${name}[A-Za-z0-9_]*(@[0-9]+)?\n" found "${symbols}")
  list(REMOVE_DUPLICATES found)
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "Expected one C++ symbol for ${name}, found ${count}: ${found}")
  endif()
  string(STRIP "${found}" export)
  string(LENGTH "${prefix}" skip)
  string(SUBSTRING "${export}" ${skip} -1 export)
  if(export MATCHES "@")
    set(export "${export} == ${export}")
  endif()
  string(REPLACE "${mark}" "\n${export}\n" names "${names}")
endforeach()

if(WORD STREQUAL "x86")
  string(REGEX MATCHALL " _gzxs_[A-Za-z0-9_]+@[0-9]+\n" decorated "${symbols}")
  list(REMOVE_DUPLICATES decorated)
  foreach(symbol ${decorated})
    string(STRIP "${symbol}" symbol)
    string(REGEX REPLACE "^_(gzxs_[A-Za-z0-9_]+)@([0-9]+)$" "\\1" name "${symbol}")
    string(REGEX REPLACE "^_(gzxs_[A-Za-z0-9_]+@[0-9]+)$" "\\1" export "${symbol}")
    string(REGEX REPLACE "([ \n])${name}([ \n])" "\\1${export}\\2" names "${names}")
  endforeach()
  string(REGEX MATCH "[ \n]gzxs_[A-Za-z0-9_]+[ \n]" missing "${names}")
  if(missing)
    message(FATAL_ERROR "No stdcall symbol found for${missing}")
  endif()
endif()
file(WRITE ${OUT} "${names}")
