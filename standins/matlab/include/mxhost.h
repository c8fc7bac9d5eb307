// What the test host needs from the MATLAB stand-in beyond the MEX API:
// the bookkeeping that MATLAB does around a MEX call (freeing what the call
// did not return), the errors that end a call, warnings and misuse reports.
// Only the test host includes this; product code never does.
#pragma once

#include "mex.h"

#include <string>
#include <vector>

// What ends a MEX call early: mexErrMsgTxt/mexErrMsgIdAndTxt, or MATLAB's
// "error" called through mexCallMATLAB. Deliberately not a std::exception, so
// that a module's catch of std::exception cannot swallow MATLAB's unwinding.
struct MexCallAborted {
  enum Kind { MexErrMsg, ErrorFunction } kind;
  std::string identifier;
  std::string message;
};

struct MxCallReport {
  size_t arrays_freed = 0;   // temporaries the call neither returned nor destroyed
  size_t memory_freed = 0;   // mxMalloc blocks the call did not free
  std::vector<std::string> violations;  // misuse of the API seen during the call
};

MX_API void mxhost_call_begin();
// Ends a call: the arrays in `outputs` go to the host, every other array and
// mxMalloc block made during the call is freed and counted.
MX_API MxCallReport mxhost_call_end(mxArray* const* outputs, size_t count);
MX_API void mxhost_violation(const std::string& what);
// The code page of the user's locale, through which mxArrayToString,
// mxGetString and mxCreateString convert (the system's ANSI code page until
// a test picks one).
MX_API void mxhost_locale_code_page(unsigned code_page);
MX_API size_t mxhost_live_arrays();

struct MexWarning {
  std::string identifier;
  std::string message;
};

MEX_API std::vector<MexWarning> mexhost_take_warnings();
MEX_API std::string mexhost_take_printed();
using MexExitFunction = void (*)();
MEX_API MexExitFunction mexhost_take_exit_function();
MEX_API bool mexhost_is_locked();
MEX_API void mexhost_reset();
