#include "ErrorBridge.h"

#include "MexArgs.h"
#include "daq_error.h"
#include "mex.h"

namespace stimgate {

namespace {

// MATLAB's error() with an empty message does nothing and returns, which
// would let a failed call carry on as if it had succeeded.
const char kNoMessage[] = "stimgate: the operation failed without a message.";

}  // namespace

void ErrorBridge::keep(Kind kind, const char* message) {
  kind_ = kind;
  message_ = message && *message ? message : kNoMessage;
}

// Called from inside a catch block: rethrows to sort the exception by type.
void ErrorBridge::keep_exception(Guard guard) {
  try {
    throw;
  } catch (const ArgumentError& e) {
    keep(Kind::InputError, e.what());
  } catch (const daq_warning& e) {
    keep(guard == Guard::Acquisition ? Kind::Warning : Kind::Error, e.what());
  } catch (const std::exception& e) {
    keep(Kind::Error, e.what());
  }
}

void ErrorBridge::raise() {
  const Kind kind = kind_;
  kind_ = Kind::None;
  switch (kind) {
    case Kind::None:
      return;
    case Kind::InputError:
      mexErrMsgTxt(message_.c_str());
      return;
    case Kind::Error:
    case Kind::Warning: {
      mxArray* text = mxCreateString(message_.c_str());
      mexCallMATLAB(0, nullptr, 1, &text, kind == Kind::Error ? "error" : "warning");
      mxDestroyArray(text);
      return;
    }
  }
}

}  // namespace stimgate
