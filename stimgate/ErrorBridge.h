// The bridge from the system's exceptions to MATLAB errors and warnings.
//
// A handler's failure is caught inside the call and kept here as plain text;
// the entry raises it only after every C++ object, lock and caught exception
// of the call is gone, because raising a MATLAB error does not return (MATLAB
// unwinds or jumps out of the module) and must leave nothing behind.
#pragma once

#include <string>
#include <vector>

namespace stimgate {

// Which exceptions a handler's guard turns into MATLAB warnings rather than
// errors.
enum class Guard {
  Plain,        // every std::exception is an error
  Acquisition,  // daq_warning is a warning (indices 20 to 29)
  Stimulus,     // pictor_warning is a warning (index 11)
};

class ErrorBridge {
 public:
  enum class Kind { None, InputError, Error, Warning };

  // Runs a handler under its guard and keeps what it failed with.
  template <class Handler>
  void run(Guard guard, Handler&& handler);

  // A warning for MATLAB that does not end the handler's work.
  void warn(const std::string& message);

  // Raises in MATLAB what the handler left: its warnings first, then the
  // failure, if any: input errors through the MEX error function, the
  // others through MATLAB's "error" and "warning". An error does not
  // return; a warning does.
  void raise();

  Kind pending() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  void raise_warnings();
  void raise_failure();
  void keep(Kind kind, const char* message);
  void keep_exception(Guard guard);

  Kind kind_ = Kind::None;
  std::string message_;
  std::vector<std::string> warnings_;
  std::string warning_;  // the warning being raised
};

template <class Handler>
void ErrorBridge::run(Guard guard, Handler&& handler) {
  kind_ = Kind::None;
  warnings_.clear();
  try {
    handler();
  } catch (const std::exception&) {
    keep_exception(guard);
  }
}

}  // namespace stimgate
