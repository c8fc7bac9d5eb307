// A MATLAB session on the gateway with the fake acquisition plug-in beside
// acqcore: short-hands for the calls a script makes and for reading what the
// fake tasks recorded.
#pragma once

#include "MexHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gatewayfake {

using mexhost::Array;
using mexhost::CallResult;

constexpr double kAI = 1, kAO = 2, kDIO = 3;

// One write a fake output task recorded: its counter time in seconds, its
// kind (see FakeLog) and its values.
struct LoggedCall {
  double time;
  int kind;
  std::vector<double> values;
};
enum LogKind { Start = 1, Stop = 2, Trigger = 3, PutData = 4, PutSample = 5, PutValue = 6, StopWithValue = 7 };

class GatewaySession : public ::testing::Test {
 protected:
  GatewaySession();

  mexhost::MexModule module;

  // A call that must succeed cleanly (no error, no misuse of the MEX API).
  CallResult ok(int nlhs, std::initializer_list<Array> args);
  // A call that a handler's failure must end: the handler's exception
  // raised through MATLAB's "error" function, cleanly. Returns the message.
  std::string fails(int nlhs, std::initializer_list<Array> args);
  // A call whose inputs the gateway must refuse through the MEX error
  // function, cleanly. Returns the message.
  std::string refuses_input(int nlhs, std::initializer_list<Array> args);
  // A call that must be refused cleanly: a MATLAB error with a message,
  // nothing escaping, nothing written past the outputs, the inputs intact
  // and the MEX API used correctly. The label names the call in failures.
  void refused(const std::vector<const mxArray*>& args, const std::string& label);

  void create(double subsystem, uint64_t task, const char* device = "Dev1");
  void set(double subsystem, uint64_t task, const char* name, Array value);
  CallResult get(double subsystem, uint64_t task, const char* name);
  std::vector<LoggedCall> log(double subsystem, uint64_t task);
  // Channels 0..n-1 on an AI or AO task, lines 0..n-1 on a DIO task.
  void channels(double subsystem, uint64_t task, size_t n);

 private:
  std::string ends_with(MexCallAborted::Kind kind, int nlhs, std::initializer_list<Array> args);
};

// A test program's own folder is the plug-in folder: the build puts the
// module, acqcore and the fake plug-in beside it.
std::wstring module_name();

}  // namespace gatewayfake
