#include "Gateway.h"

#include "MexArgs.h"
#include "TouchSlots.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace stimgate {

namespace {

const char kNoIndex[] = "Please provide a function index.\n";
const char kBadIndex[] = "Invalid function index.\n";

TouchSlots g_touch_slots;
ErrorBridge g_bridge;

// Indices whose handlers this build does not contain yet answer with an
// error naming the index rather than doing nothing silently.
template <int Index>
void not_in_this_build(int, mxArray*[], int, const mxArray*[]) {
  throw std::runtime_error("stimgate: function index " + std::to_string(Index) +
                           " is not available in this build.");
}

template <size_t... I>
constexpr std::array<TableEntry, kFunctionCount> make_table(std::index_sequence<I...>) {
  auto entry = [](int index, Handler handler) {
    const bool no_op = (index >= 13 && index <= 19) || (index >= 30 && index <= 39);
    const Guard guard = index >= 20 && index <= 29 ? Guard::Acquisition
                        : index == 11              ? Guard::Stimulus
                                                   : Guard::Plain;
    return TableEntry{no_op ? nullptr : handler, guard};
  };
  return {entry(int(I), &not_in_this_build<int(I)>)...};
}

const std::array<TableEntry, kFunctionCount> g_table = make_table(std::make_index_sequence<kFunctionCount>());

}  // namespace

const std::array<TableEntry, kFunctionCount>& function_table() { return g_table; }

TouchSlots& touch_slots() { return g_touch_slots; }

void enter(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 1) {
    mexErrMsgTxt(kNoIndex);
    return;
  }
  // Tested as an unsigned number, so negative indices fail too.
  const uint32_t index = uint32_t(function_index(prhs[0]));
  if (index >= uint32_t(kFunctionCount)) {
    mexErrMsgTxt(kBadIndex);
    return;
  }
  const TableEntry& entry = g_table[index];
  if (!entry.handler) return;
  g_bridge.run(entry.guard, [&] { entry.handler(nlhs, plhs, nrhs - 1, prhs + 1); });
  // Every scope of the handler is gone: now MATLAB may unwind or jump.
  g_bridge.raise();
}

}  // namespace stimgate

