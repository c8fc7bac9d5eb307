// The gateway's entry: the function-index table and the dispatch through the
// error bridge.
#pragma once

#include "ErrorBridge.h"
#include "mex.h"

#include <array>
#include <cstdint>
#include <string>

namespace stimgate {

using Handler = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

struct TableEntry {
  Handler handler;  // null for the no-operation indices
  Guard guard;
  bool no_op;       // the index is accepted and does nothing
};

constexpr int32_t kFunctionCount = 44;

// The 44 entries by function index.
const std::array<TableEntry, kFunctionCount>& function_table();

// The entry behind mexFunction: checks the index, runs the handler under
// its guard and raises what it failed with.
void enter(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

class TouchSlots;
class Acqcore;
class Pictor;
class PictorDAQ;
// The module's objects.
TouchSlots& touch_slots();
Acqcore& acqcore();
Pictor& pictor_holder();
PictorDAQ& pictor_daq();
// A MATLAB warning raised when the current handler has finished.
void warn_after_call(const std::string& message);

}  // namespace stimgate
