#include "ErrorBridge.h"

#include "MexArgs.h"
#include "MexText.h"
#include "daq_error.h"
#include "mex.h"
#include "pictor_error.h"

namespace stimgate {

namespace {

// MATLAB's error() with an empty message does nothing and returns, which
// would let a failed call carry on as if it had succeeded.
const char kNoMessage[] = "stimgate: the operation failed without a message.";

// Calls MATLAB's "error" or "warning" with the message as its one input.
// The text is held as a plain array: an error does not return here.
void call_matlab(const char* function, const std::string& message) {
  mxArray* text = text_array(message).release();
  mexCallMATLAB(0, nullptr, 1, &text, function);
  mxDestroyArray(text);
}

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
  } catch (const pictor_warning& e) {
    keep(guard == Guard::Stimulus ? Kind::Warning : Kind::Error, e.what());
  } catch (const std::exception& e) {
    keep(Kind::Error, e.what());
  }
}

void ErrorBridge::warn(const std::string& message) { warnings_.push_back(message); }

void ErrorBridge::raise() {
  raise_warnings();
  raise_failure();
}

// MATLAB may be told to treat warnings as errors, so nothing of this frame
// may be alive during the call: each message moves to a member first.
void ErrorBridge::raise_warnings() {
  while (!warnings_.empty()) {
    warning_ = std::move(warnings_.front());
    warnings_.erase(warnings_.begin());
    call_matlab("warning", warning_);
  }
}

// Holds nothing of its own while it raises: the message is a member.
void ErrorBridge::raise_failure() {
  const Kind kind = kind_;
  kind_ = Kind::None;
  switch (kind) {
    case Kind::None:
      return;
    case Kind::InputError:
      mexErrMsgTxt(message_.c_str());
      return;
    case Kind::Error:
      call_matlab("error", message_);
      return;
    case Kind::Warning:
      call_matlab("warning", message_);
      return;
  }
}

}  // namespace stimgate
