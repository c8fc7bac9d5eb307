/*
 * Gives MATLAB four entries onto the PictorDAQ registry: registering and releasing tasks under a
 * role, acting on all registered tasks at once, recording event codes and running the trial clock,
 * and starting and marking reward pulse trains. Each entry switches on the code in input 1, and
 * unknown codes return without output. Tasks are found through manager() by adaptor, device and
 * number, and the registry receives a pointer to each one. Numeric results are copied into double
 * columns, and waits spin on a millisecond Timer.
 */
#include "SpecialTaskHandlers.h"

#include "AcquisitionShared.h"
#include "MexArgs.h"
#include "MexOutputs.h"
#include "PictorDAQ.h"
#include "Timer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace stimgate {

namespace {

// An empty vector gives a 0-by-0 matrix. Otherwise the result is an n-by-1 copy.
MxArray column(const std::vector<double>& values) {
  MxArray a(mxCreateDoubleMatrix(values.size(), values.empty() ? 0 : 1, mxREAL));
  if (!values.empty()) std::memcpy(mxGetPr(a.get()), values.data(), values.size() * sizeof(double));
  return a;
}

// Spins on a millisecond timer; a wait that is not a positive, finite
// number of milliseconds returns at once rather than spinning for ever.
void spin_ms(double ms) {
  // The negated comparison also catches NaN.
  if (!(ms > 0) || !std::isfinite(ms)) return;
  Timer timer(Timer::Milliseconds);
  // A busy wait with no yield, which keeps the calling thread running until at least ms
  // milliseconds have elapsed.
  while (double(timer.elapsed64()) < ms) {
  }
}

// A count that is not a finite, non-negative number gives no pulse: NaN,
// the infinities and negative numbers (which truncate modulo 2^64) would
// otherwise make a practically endless pulse train, whose join hangs
// MATLAB's thread.
uint64_t pulse_count(double count) { return std::isfinite(count) && count >= 0 ? truncate_to_uint64(count) : 0; }

// Unlike flag_at, an empty input gives false instead of an error.
bool first_flag(const Args& in, size_t k) {
  const std::vector<unsigned char> flags = in.flags(k);
  return !flags.empty() && flags[0];
}

void register_task(const Args& in) {
  const CStringEx adaptor = in.text(1), device = in.text(2);
  const uint64_t subsystem = in.code(3), number = in.raw_word(4);
  const CStringEx role = in.text(5);
  PictorDAQ& registry = pictor_daq();
  // The subsystem decides which manager lookup is used and how the registry records the task. Any
  // other subsystem raises the bad-subsystem DAQ error.
  switch (subsystem) {
    case kAnalogInput:
      registry.register_input(&existing(manager().GetAITask(adaptor, device, number)), role);
      return;
    case kAnalogOutput:
      registry.register_output(&existing(manager().GetAOTask(adaptor, device, number)), role);
      return;
    case kDigitalIO: {
      DIOTask* task = &existing(manager().GetDIOTask(adaptor, device, number));
      // Roles are compared exactly. Only TTL and TimedTTL read the idle level from input 7, and
      // only TimedTTL reads on and off times from inputs 8 and 9. Other roles register with false
      // and zeros.
      const bool ttl = role == "TTL", timed = role == "TimedTTL";
      const bool idle = ttl || timed ? first_flag(in, 6) : false;
      const int32_t on = timed ? truncate_to_int32(in.number(7)) : 0;
      const int32_t off = timed ? truncate_to_int32(in.number(8)) : 0;
      registry.register_digital(task, role, idle, on, off);
      return;
    }
    default:
      throw daq_error(std::string(kBadSubsystem));
  }
}

}  // namespace

void register_special_task(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  switch (in.code(0)) {
    case 1: register_task(in); return;
    // The code in input 2 selects the task to release. This entry sets no output.
    case 2: pictor_daq().release(in.code(1)); return;
    default: return;
  }
}

void all_special_tasks(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  PictorDAQ& registry = pictor_daq();
  switch (in.code(0)) {
    case 0: registry.start_all(); return;
    case 1: registry.stop_all(); return;
    // Reports whether any registered task is running.
    case 2: out.set(0, flag_value(registry.any_running())); return;
    case 3: registry.flush_all(); return;
    case 4: registry.flushmarker_all(); return;
    case 5: registry.frontmarker_all(); return;
    case 6: registry.backmarker_all(); return;
    // Returns the registry's minimum available count as a double scalar.
    case 7: out.set(0, MxArray(mxCreateDoubleScalar(registry.min_available()))); return;
    default: return;
  }
}

void event_codes(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  PictorDAQ& registry = pictor_daq();
  switch (in.code(0)) {
    case 1:
      registry.record(in.doubles(1));
      return;
    case 2:
      // Times and codes are read by separate registry calls and returned as two columns.
      out.set(0, column(registry.code_times()));
      out.set(1, column(registry.code_list()));
      return;
    case 101:
      // Input 3 is optional, and 0.0 is used when it is absent.
      registry.restart_clock(in.raw_word(1), in.has(2) ? in.number(2) : 0.0);
      return;
    case 102:
      registry.set_strobe(in.code(1), truncate_to_int32(in.number(2)), truncate_to_int32(in.number(3)));
      return;
    case 103:
      // A plain wait on the calling thread.
      spin_ms(in.number(1));
      return;
    default:
      return;
  }
}

void reward(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  PictorDAQ& registry = pictor_daq();
  switch (in.code(0)) {
    case 1: {
      auto r = std::make_shared<RewardObject>();
      // A NaN, infinite or negative count gives 0 pulses.
      r->count = pulse_count(in.number(1));
      r->duration = truncate_to_int32(in.number(2));
      // Pulses beyond the codes given have none (the worker reads those as NaN).
      r->codes = in.doubles(3);
      // Extra codes are dropped so there is at most one per pulse. For example, a count of 3 with
      // five codes keeps the first three.
      if (r->codes.size() > r->count) r->codes.resize(size_t(r->count));
      r->pause = truncate_to_int32(in.number(4));
      // Only exactly 1 turns sleeping on, and any other value spins.
      r->sleep = in.number(5) == 1.0;
      // Levels are read only when input 8 is given. The registry's reward task kind decides
      // whether they are doubles or bytes, and with neither kind outputs stays 0.
      if (in.has(7)) {
        if (registry.reward_is_analog()) {
          r->on_values = in.doubles(6);
          r->off_values = in.doubles(7);
          // Levels are paired, so outputs is the shorter list's length: 3 on values and 2 off
          // values give 2 outputs.
          r->outputs = std::min(r->on_values.size(), r->off_values.size());
        } else if (registry.reward_is_digital()) {
          r->on_bytes = in.flags(6);
          r->off_bytes = in.flags(7);
          r->outputs = std::min(r->on_bytes.size(), r->off_bytes.size());
        }
      }
      // The registry receives ownership of the reward record.
      registry.start_reward(std::move(r));
      return;
    }
    case 2: {
      const double wait = in.number(1);
      // The onset is marked first, and then the wait runs.
      registry.mark_onset(in.number(2));
      spin_ms(wait);
      return;
    }
    case 3:
      registry.mark_offset();
      return;
    case 4:
      out.set(0, column(registry.reward_onsets()));
      out.set(1, column(registry.reward_offsets()));
      return;
    default:
      return;
  }
}

}  // namespace stimgate
