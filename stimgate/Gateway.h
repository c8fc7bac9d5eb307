// The gateway's entry: the function-index table and the dispatch through the
// error bridge.
#pragma once

#include "ErrorBridge.h"
#include "mex.h"

#include <array>
#include <cstdint>

namespace stimgate {

using Handler = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

struct TableEntry {
  Handler handler;  // null: the index is accepted and does nothing
  Guard guard;
};

constexpr int32_t kFunctionCount = 44;

// The 44 entries by function index.
const std::array<TableEntry, kFunctionCount>& function_table();

// The entry behind mexFunction: checks the index, runs the handler under
// its guard and raises what it failed with.
void enter(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

class TouchSlots;
// The module's touch buffer (static data of the module).
TouchSlots& touch_slots();

}  // namespace stimgate
