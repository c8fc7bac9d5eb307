#include "Gateway.h"

#include "Acqcore.h"
#include "AcquisitionHandlers.h"
#include "MexArgs.h"
#include "PictorDAQ.h"
#include "PictorHolder.h"
#include "SettingsHandlers.h"
#include "SpecialTaskHandlers.h"
#include "StimulusHandlers.h"
#include "TouchInput.h"
#include "TouchSlots.h"

#include <exception>
#include <string>
#include <utility>

namespace stimgate {

namespace {

const char kNoIndex[] = "Please provide a function index.\n";
const char kBadIndex[] = "Invalid function index.\n";

TouchSlots g_touch_slots;
ErrorBridge g_bridge;

// The module's objects, made at load in this order; teardown() destroys them
// in the opposite order.
Pictor g_pictor;
Acqcore g_acqcore;
PictorDAQ g_pictor_daq;

// Runs before the module is unloaded, outside the loader's lock: workers
// are joined, adaptors stop their threads and plug-ins are unloaded here,
// which must not happen in the static destructors. Those then find nothing
// left to do.
void teardown() {
  // No one is left to be told of a line that could not be switched off.
  try {
    g_pictor_daq.forget_all();
  } catch (const std::exception&) {
  }
  g_acqcore.destroy();
  g_pictor.destroy();
  release_keyboard();
}

void on_first_call() {
  static bool done = false;
  if (done) return;
  done = true;
  mexAtExit(&teardown);
  // The screens' window procedure writes touches into the module's buffer.
  TouchInput::sink(&g_touch_slots);
}

Handler built_handler(int index) {
  switch (index) {
    case 0: return &display_adapters;
    case 1: return &screens;
    case 2: return &create_object;
    case 3: return &destroy_objects;
    case 4: return &activate_objects;
    case 5: return &move_objects;
    case 6: return &set_property;
    case 7: return &get_property;
    case 8: return &draw_frame;
    case 9: return &flip;
    case 10: return &play_sounds;
    case 11: return &stimulus_settings;
    case 12: return &keyboard;
    case 20: return &adaptor_information;
    case 21: return &create_delete_task;
    case 22: return &analog_input;
    case 23: return &analog_output;
    case 24: return &digital_io;
    case 25: return &set_task_property;
    case 26: return &get_task_property;
    case 27: return &task_events;
    case 28: return &webcam_frames;
    case 29: return &serial_port_job;
    case 40: return &register_special_task;
    case 41: return &all_special_tasks;
    case 42: return &event_codes;
    case 43: return &reward;
    default: return nullptr;
  }
}

std::array<TableEntry, kFunctionCount> make_table() {
  std::array<TableEntry, kFunctionCount> table{};
  for (int index = 0; index < kFunctionCount; ++index) {
    TableEntry& e = table[size_t(index)];
    e.guard = index >= 20 && index <= 29 ? Guard::Acquisition : index == 11 ? Guard::Stimulus : Guard::Plain;
    e.no_op = (index >= 13 && index <= 19) || (index >= 30 && index <= 39);
    e.handler = e.no_op ? nullptr : built_handler(index);
  }
  return table;
}

const std::array<TableEntry, kFunctionCount> g_table = make_table();

}  // namespace

const std::array<TableEntry, kFunctionCount>& function_table() { return g_table; }

TouchSlots& touch_slots() { return g_touch_slots; }

Acqcore& acqcore() { return g_acqcore; }

Pictor& pictor_holder() { return g_pictor; }

PictorDAQ& pictor_daq() { return g_pictor_daq; }

void warn_after_call(const std::string& message) { g_bridge.warn(message); }

void enter(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  on_first_call();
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
  if (entry.no_op) return;
  g_bridge.run(entry.guard, [&] { entry.handler(nlhs, plhs, nrhs - 1, prhs + 1); });
  // Every scope of the handler is gone: now MATLAB may unwind or jump.
  g_bridge.raise();
}

}  // namespace stimgate

