#include "PictorDAQ.h"

#include "MexArgs.h"
#include "Timer.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <cmath>
#include <limits>
#include <utility>

namespace stimgate {

namespace {

void write_level(DIOTask* task, bool level) {
  unsigned char byte = level ? 1 : 0;
  task->putvalue(&byte, 1, nullptr);
}

// Spins on the counter until the time has passed; a time that is not a
// positive number passes at once.
void spin_for(Timer& timer, int64_t units) {
  timer.start();
  if (units <= 0) return;
  while (timer.elapsed64() < uint64_t(units)) {
  }
}

// Waits from the timer's start until ms have passed, sleeping 1 ms per check
// or spinning; returns false when the workers are cancelled meanwhile.
bool wait_until(const Timer& timer, int32_t ms, bool sleep, const std::atomic<bool>& cancelled) {
  while (ms > 0 && timer.elapsed64() < uint64_t(ms)) {
    if (cancelled.load(std::memory_order_relaxed)) return false;
    if (sleep) Sleep(1);
  }
  return !cancelled.load(std::memory_order_relaxed);
}

}  // namespace

PictorDAQ::PictorDAQ() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  frequency_ = f.QuadPart > 0 ? f.QuadPart : 1;
}

PictorDAQ::~PictorDAQ() { cancel_workers(); }

// ---- registration ----------------------------------------------------------

void PictorDAQ::register_input(AITask* task, const CStringEx& role) {
  Lock lock(lock_);
  if (role == "Webcam") {
    webcams_.insert(task);
    return;
  }
  group_.insert(task);
  if (role.empty()) available_watch_.insert(task);
}

void PictorDAQ::register_output(AOTask* task, const CStringEx& role) {
  Lock lock(lock_);
  if (role == "Reward") {
    reward_ao_ = task;
    reward_dio_ = nullptr;
    return;
  }
  queued_outputs_.insert(task);
  started_outputs_.insert(task);
}

void PictorDAQ::register_digital(DIOTask* task, const CStringEx& role, bool idle, int32_t on, int32_t off) {
  Lock lock(lock_);
  if (role == "Reward") {
    reward_dio_ = task;
    reward_ao_ = nullptr;
  } else if (role == "BehavioralCodes") {
    behavioral_codes_ = task;
  } else if (role == "StrobeBit") {
    strobe_bit_ = task;
  } else if (role == "TTL") {
    queued_ttls_[task] = idle;
    started_ttls_[task] = idle;
  } else if (role == "TimedTTL") {
    queued_timed_ttls_.push_back({task, idle, on, off});
  } else {
    group_.insert(task);
    available_watch_.insert(task);
  }
}

void PictorDAQ::release(uint64_t what) {
  if (what == 3) {
    join();
    return;
  }
  Lock lock(lock_);
  if (what == 0) {
    group_.clear();
    webcams_.clear();
    available_watch_.clear();
  } else if (what == 1) {
    behavioral_codes_ = strobe_bit_ = nullptr;
  } else if (what == 2) {
    reward_ao_ = nullptr;
    reward_dio_ = nullptr;
  }
}

// ---- the group and webcam tasks ---------------------------------------------

// The tasks' operations run on a copy of the sets, without the lock: a
// webcam's stop may wait a second for its graph and a driver's task as long
// as it takes, and a reward's off edge must not wait for them. Only
// MATLAB's thread, which runs these, changes the sets.
template <class Op>
void PictorDAQ::for_group_and_webcams(Op op) {
  std::vector<std::pair<StartableEx*, bool>> tasks;
  {
    Lock lock(lock_);
    for (AITask* w : webcams_) tasks.emplace_back(w, true);
    for (StartableEx* t : group_) tasks.emplace_back(t, false);
  }
  for (const auto& [task, webcam] : tasks) op(task, webcam);
}

void PictorDAQ::start_all() {
  for_group_and_webcams([](StartableEx* t, bool webcam) {
    if (!webcam) t->start();
    else if (t->running()) t->trigger(0);
  });
}

void PictorDAQ::stop_all() {
  for_group_and_webcams([](StartableEx* t, bool webcam) {
    if (!webcam || t->logging()) t->stop();
  });
}

bool PictorDAQ::any_running() {
  bool any = false;
  for_group_and_webcams([&any](StartableEx* t, bool webcam) { any = (webcam ? t->logging() : t->running()) || any; });
  return any;
}

void PictorDAQ::flush_all() {
  for_group_and_webcams([](StartableEx* t, bool) { t->flushdata(~size_t(0)); });
}
void PictorDAQ::flushmarker_all() {
  for_group_and_webcams([](StartableEx* t, bool) { t->flushmarker(); });
}
void PictorDAQ::frontmarker_all() {
  for_group_and_webcams([](StartableEx* t, bool) { t->frontmarker(); });
}
void PictorDAQ::backmarker_all() {
  for_group_and_webcams([](StartableEx* t, bool) { t->backmarker(); });
}

double PictorDAQ::min_available() {
  std::vector<StartableEx*> watched;
  {
    Lock lock(lock_);
    watched.assign(available_watch_.begin(), available_watch_.end());
  }
  uint64_t smallest = std::numeric_limits<uint64_t>::max();
  for (StartableEx* t : watched) smallest = std::min<uint64_t>(smallest, t->samplesAvailable());
  return double(smallest);
}

// ---- event codes and the trial clock ---------------------------------------

double PictorDAQ::clock() const {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const uint64_t ticks = uint64_t(now.QuadPart) - clock_start_;  // wraps like the counter
  return (double(ticks) / double(frequency_) - clock_offset_) * 1000.0;
}

void PictorDAQ::record(const std::vector<double>& codes) {
  Lock lock(lock_);
  record_locked(codes);
}

void PictorDAQ::write_code(const std::vector<unsigned char>& lines) {
  behavioral_codes_->putvalue(const_cast<unsigned char*>(lines.data()), lines.size(), nullptr);
}

// Codes are written only in a strobe mode that can write them: 3 (no
// strobe) with the code lines, 1 and 2 with the strobe line too. Otherwise
// (the initial mode 0 included) each code is recorded with its time and not
// written, so that the code list and the code times stay in step.
void PictorDAQ::record_locked(const std::vector<double>& codes) {
  const bool strobed = (strobe_mode_ == 1 || strobe_mode_ == 2) && strobe_bit_;
  if (!behavioral_codes_ || !(strobe_mode_ == 3 || strobed)) {
    for (double code : codes) {
      if (std::isnan(code)) continue;
      codes_.push_back(code);
      code_times_.push_back(clock());
    }
    return;
  }
  const size_t n = behavioral_codes_->nline();
  std::vector<unsigned char> lines(n);
  const std::vector<unsigned char> zeros(n, 0);
  Timer us(Timer::Microseconds);
  for (double code : codes) {
    if (std::isnan(code)) continue;
    const uint64_t bits = truncate_to_uint64(code);
    for (size_t k = 0; k < n; ++k) lines[k] = k < 64 ? (bits >> k) & 1 : 0;
    codes_.push_back(code);
    switch (strobe_mode_) {
      case 1:
      case 2: {
        const bool edge = strobe_mode_ == 1;
        write_level(strobe_bit_, !edge);
        write_code(lines);
        spin_for(us, settle_us_);
        write_level(strobe_bit_, edge);
        code_times_.push_back(clock());
        spin_for(us, hold_us_);
        break;
      }
      case 3:
        write_code(lines);
        code_times_.push_back(clock());
        spin_for(us, settle_us_);
        write_code(zeros);
        spin_for(us, hold_us_);
        break;
    }
  }
}

double PictorDAQ::last_code_time_locked() const { return code_times_.empty() ? clock() : code_times_.back(); }

std::vector<double> PictorDAQ::code_list() {
  Lock lock(lock_);
  return codes_;
}

std::vector<double> PictorDAQ::code_times() {
  Lock lock(lock_);
  return code_times_;
}

void PictorDAQ::restart_clock(uint64_t counter_start, double offset_seconds) {
  // The lists may not be cleared under a running worker.
  wait_for_workers();
  Lock lock(lock_);
  clock_start_ = counter_start;
  clock_offset_ = offset_seconds;
  clear_trial_locked();
}

void PictorDAQ::clear_trial_locked() {
  codes_.clear();
  code_times_.clear();
  reward_onsets_.clear();
  reward_offsets_.clear();
  queued_outputs_.clear();
  started_outputs_.clear();
  queued_ttls_.clear();
  started_ttls_.clear();
  queued_timed_ttls_.clear();
}

void PictorDAQ::set_strobe(uint64_t mode, int32_t settle_us, int32_t hold_us) {
  Lock lock(lock_);
  strobe_mode_ = mode;
  settle_us_ = settle_us;
  hold_us_ = hold_us;
}

// ---- rewards ----------------------------------------------------------------

bool PictorDAQ::reward_is_analog() {
  Lock lock(lock_);
  return reward_ao_ != nullptr;
}

bool PictorDAQ::reward_is_digital() {
  Lock lock(lock_);
  return reward_dio_ != nullptr;
}

void PictorDAQ::start_reward(std::shared_ptr<RewardObject> reward) {
  if (!worker_timing_) worker_timing_.emplace();
  auto state = std::make_shared<WorkerState>();
  reward_workers_.push_back({state, std::thread([this, reward, state] { run_reward(reward, *state); })});
}

void PictorDAQ::mark_onset(double code) {
  Lock lock(lock_);
  double onset;
  if (std::isnan(code)) {
    onset = clock();
  } else {
    record_locked({code});
    onset = last_code_time_locked();
  }
  reward_onsets_.push_back(onset);
}

void PictorDAQ::mark_offset() {
  Lock lock(lock_);
  reward_offsets_.push_back(clock());
}

std::vector<double> PictorDAQ::reward_onsets() {
  Lock lock(lock_);
  return reward_onsets_;
}

std::vector<double> PictorDAQ::reward_offsets() {
  Lock lock(lock_);
  return reward_offsets_;
}

// A reward task registered after the reward started left its arrays empty:
// such a pulse has nothing to output.
void PictorDAQ::reward_output(const RewardObject& reward, const RewardTasks& tasks, bool on) {
  const size_t n = size_t(reward.outputs);
  if (tasks.ao) {
    const std::vector<double>& values = on ? reward.on_values : reward.off_values;
    if (n && values.size() >= n) tasks.ao->putsample(const_cast<double*>(values.data()), n);
  } else if (tasks.dio) {
    const std::vector<unsigned char>& bytes = on ? reward.on_bytes : reward.off_bytes;
    if (n && bytes.size() >= n) tasks.dio->putvalue(const_cast<unsigned char*>(bytes.data()), n, nullptr);
  }
}

void PictorDAQ::run_reward(std::shared_ptr<RewardObject> reward, WorkerState& state) {
  // The reward task is looked up once per pulse, and the pulse's "off" goes
  // to the task that got its "on", whatever happens in between.
  RewardTasks pulse_tasks;
  bool on = false;
  try {
    Timer ms(Timer::Milliseconds);
    for (uint64_t i = 0; i < reward->count; ++i) {
      {
        Lock lock(lock_);
        if (state.cancelled) return;
        pulse_tasks = {reward_ao_, reward_dio_};
        state.outputs = pulse_tasks;
        on = true;
        reward_output(*reward, pulse_tasks, true);
        const double code = i < reward->codes.size() ? reward->codes[i] : std::nan("");
        if (std::isnan(code)) {
          reward_onsets_.push_back(clock());
        } else {
          record_locked({code});
          reward_onsets_.push_back(last_code_time_locked());
        }
      }
      ms.start();
      const bool full = wait_until(ms, reward->duration, reward->sleep, state.cancelled);
      // The off edge and its time do not wait for the registry's lock, which
      // MATLAB's thread holds through whole code sequences; a code written
      // to the same port at this moment is kept apart by the port's own
      // lock, held for one write. The task stays while state.outputs names
      // it: forgetting it waits for this worker.
      on = false;
      reward_output(*reward, pulse_tasks, false);
      const double offset = clock();
      {
        Lock lock(lock_);
        state.outputs = {};
        reward_offsets_.push_back(offset);
      }
      ms.start();
      if (!full || (i + 1 < reward->count && !wait_until(ms, reward->pause, reward->sleep, state.cancelled))) return;
    }
  } catch (...) {
    // A task's failure ends this reward's pulses: no handler is there to
    // receive it, and the thread must still end for the join. An output
    // left on is switched off if the task lets us.
    if (on) {
      try {
        reward_output(*reward, pulse_tasks, false);
      } catch (...) {
      }
    }
  }
}

// ---- the toggling flip -------------------------------------------------------

void PictorDAQ::run_timed_ttl(TimedTTL pulse, WorkerState& state) {
  try {
    Timer ms(Timer::Milliseconds);
    if (!wait_until(ms, pulse.on, true, state.cancelled)) return;
    write_level(pulse.task, !pulse.idle);
    wait_until(ms, pulse.off, true, state.cancelled);  // counted from the flip
    write_level(pulse.task, pulse.idle);
  } catch (...) {
    // As for rewards: the failure ends this pulse and nothing else.
  }
}

void PictorDAQ::launch_timed_ttls() {
  std::vector<TimedTTL> queued;
  {
    Lock lock(lock_);
    queued.swap(queued_timed_ttls_);
  }
  for (const TimedTTL& pulse : queued) {
    if (!worker_timing_) worker_timing_.emplace();
    auto state = std::make_shared<WorkerState>();
    state->outputs.dio = pulse.task;  // for its whole life
    timed_ttl_workers_.push_back({state, std::thread([this, pulse, state] { run_timed_ttl(pulse, *state); })});
  }
}

// Every started output is stopped and every started line written idle even
// when one of them fails, so that one broken task leaves no other line on;
// the first failure is thrown afterwards and the lists stay for the next
// try.
void PictorDAQ::stop_started_outputs() {
  std::set<AOTask*> outputs;
  std::map<DIOTask*, bool> ttls;
  {
    Lock lock(lock_);
    outputs = started_outputs_;
    ttls = started_ttls_;
  }
  std::exception_ptr failure;
  auto attempt = [&failure](auto&& operation) {
    try {
      operation();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  for (AOTask* t : outputs) attempt([t] { t->stop(0); });
  for (const auto& [task, idle] : ttls) attempt([task = task, idle = idle] { write_level(task, idle); });
  if (failure) std::rethrow_exception(failure);
  Lock lock(lock_);
  started_outputs_.clear();
  started_ttls_.clear();
}

void PictorDAQ::start_queued_outputs() {
  std::set<AOTask*> outputs;
  std::map<DIOTask*, bool> ttls;
  {
    Lock lock(lock_);
    outputs = queued_outputs_;
    ttls = queued_ttls_;
  }
  for (AOTask* t : outputs)
    if (!t->logging()) t->trigger();
  for (const auto& [task, idle] : ttls) write_level(task, !idle);
  Lock lock(lock_);
  // Joined to what a flip that did not end the previous one left running,
  // so that a later flip still ends those.
  started_outputs_.insert(outputs.begin(), outputs.end());
  for (const auto& [task, idle] : ttls) started_ttls_[task] = idle;
  queued_outputs_.clear();
  queued_ttls_.clear();
}

void PictorDAQ::join() {
  // The workers are waited for even when an output fails to stop.
  std::exception_ptr failure;
  try {
    stop_started_outputs();
  } catch (...) {
    failure = std::current_exception();
  }
  wait_for_workers();
  if (failure) std::rethrow_exception(failure);
}

void PictorDAQ::cancel_workers() {
  for (std::vector<Worker>* workers : {&reward_workers_, &timed_ttl_workers_})
    for (Worker& w : *workers) w.state->cancelled = true;
  wait_for_workers();
}

void PictorDAQ::wait_for_workers() {
  for (std::vector<Worker>* workers : {&reward_workers_, &timed_ttl_workers_}) {
    for (Worker& w : *workers)
      if (w.thread.joinable()) w.thread.join();
    workers->clear();
  }
  worker_timing_.reset();
}

void PictorDAQ::cut_short_locked(const void* task, bool reward_role) {
  for (Worker& w : reward_workers_)
    if (reward_role || w.state->outputs.ao == task || w.state->outputs.dio == task) w.state->cancelled = true;
  for (Worker& w : timed_ttl_workers_)
    if (w.state->outputs.dio == task) w.state->cancelled = true;
}

// Joins the workers asked to end; the others run on.
void PictorDAQ::join_cut_short() {
  for (std::vector<Worker>* workers : {&reward_workers_, &timed_ttl_workers_})
    for (Worker& w : *workers)
      if (w.state->cancelled && w.thread.joinable()) w.thread.join();
}

// ---- tasks leaving ---------------------------------------------------------------

// No worker reads input tasks.
void PictorDAQ::forget(AITask* task) {
  Lock lock(lock_);
  group_.erase(task);
  available_watch_.erase(task);
  webcams_.erase(task);
}

void PictorDAQ::forget(AOTask* task) {
  {
    Lock lock(lock_);
    cut_short_locked(task, reward_ao_ == task);
    queued_outputs_.erase(task);
    started_outputs_.erase(task);
    if (reward_ao_ == task) reward_ao_ = nullptr;
  }
  join_cut_short();
}

// A started TTL line is written idle before the task goes: nothing resets
// it later, and a line left on stays on at the device.
void PictorDAQ::forget(DIOTask* task) {
  std::optional<bool> started_idle;
  {
    Lock lock(lock_);
    cut_short_locked(task, reward_dio_ == task);
    if (auto line = started_ttls_.find(task); line != started_ttls_.end()) started_idle = line->second;
    group_.erase(task);
    available_watch_.erase(task);
    queued_ttls_.erase(task);
    started_ttls_.erase(task);
    queued_timed_ttls_.erase(std::remove_if(queued_timed_ttls_.begin(), queued_timed_ttls_.end(),
                                            [task](const TimedTTL& p) { return p.task == task; }),
                             queued_timed_ttls_.end());
    if (behavioral_codes_ == task) behavioral_codes_ = nullptr;
    if (strobe_bit_ == task) strobe_bit_ = nullptr;
    if (reward_dio_ == task) reward_dio_ = nullptr;
  }
  join_cut_short();
  // Written last, so that no worker switches the line on again.
  if (started_idle) write_level(task, *started_idle);
}

// As the join, the started outputs stop and the started lines go idle
// first; then every worker is cut short. The registry lets go of every task
// whatever failed, and the first failure is thrown afterwards.
void PictorDAQ::forget_all() {
  std::exception_ptr failure;
  try {
    stop_started_outputs();
  } catch (...) {
    failure = std::current_exception();
  }
  cancel_workers();
  {
    Lock lock(lock_);
    group_.clear();
    webcams_.clear();
    available_watch_.clear();
    queued_outputs_.clear();
    started_outputs_.clear();
    queued_ttls_.clear();
    started_ttls_.clear();
    queued_timed_ttls_.clear();
    behavioral_codes_ = strobe_bit_ = nullptr;
    reward_ao_ = nullptr;
    reward_dio_ = nullptr;
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace stimgate
