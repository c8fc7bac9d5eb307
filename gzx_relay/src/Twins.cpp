// The stdcall twins: same arguments, same effect, same result as the GZX_
// function of the same name, for callers that can only use stdcall. The
// two whose arguments differ are written out in Accessors.cpp.
#include "Relay.h"

#define GZX_FN(ret, name, params)
#define GZX_FN_TWIN(ret, name, params, args) \
  extern "C" ret __stdcall gzxs_##name params { return GZX_##name args; }
#define GZX_FN_OWNTWIN(ret, name, params, twinparams)
#define GZX_FN_CXX(ret, name, params)
#define GZX_FN_TWIN_CXX(ret, name, params, args) \
  ret __stdcall gzxs_##name params { return GZX_##name args; }
#define GZX_DATA(type, name, dims)
#include "GZX_ExportList.h"
