# cmake -P DecorateDef.cmake -DIN=<names.def> -DOUT=<def> -DNM=<nm> -DOBJECTS=<a;b;...>
# On 32-bit builds the stdcall twins are _gzxs_X@N in the objects. The .def
# names them gzxs_X@N and the library links with --kill-at, so the DLL
# exports gzxs_X while its import library binds callers' gzxs_X@N.
file(READ ${IN} names)
string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND ${NM} --defined-only ${objects} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on the GZX_Relay objects")
endif()
string(REGEX MATCHALL "_gzxs_[A-Za-z0-9_]+@[0-9]+" decorated "${symbols}")
list(REMOVE_DUPLICATES decorated)
foreach(symbol ${decorated})
  string(REGEX REPLACE "^_(gzxs_[A-Za-z0-9_]+)@([0-9]+)$" "\\1" name "${symbol}")
  string(REGEX REPLACE "^_(gzxs_[A-Za-z0-9_]+@[0-9]+)$" "\\1" export "${symbol}")
  string(REGEX REPLACE "([ \n])${name}([ \n])" "\\1${export}\\2" names "${names}")
endforeach()
string(REGEX MATCH "[ \n]gzxs_[A-Za-z0-9_]+[ \n]" missing "${names}")
if(missing)
  message(FATAL_ERROR "No stdcall symbol found for${missing}")
endif()
file(WRITE ${OUT} "${names}")
