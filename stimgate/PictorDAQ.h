// The registry of special tasks: event codes with their strobe and trial
// clock, TTL lines and analog outputs switched at the toggling flip, timed
// TTL pulses and reward pulse trains on worker threads, and the input tasks
// that the script starts and stops together. It borrows the tasks: they
// belong to their adaptors.
//
// Reward workers run the event-code recorder and append to the lists while
// MATLAB's thread does the same, so one lock covers the registry, the lists,
// a reward pulse's on edge and each whole write-settle-strobe-hold sequence.
// It does not cover the other writes to the tasks: a reward's off edge, the
// timed TTL pulses, the TTL lines switched at the toggling flip and the idle
// level of a line that is forgotten are written without it, and so may meet
// a code write on a device they share (lines of one parallel port). Each
// such task keeps its own writes whole under its device's lock, which it
// holds for one write only. Nor is this lock held while a task starts,
// stops, triggers, flushes or counts: those may take long, and a reward's
// off edge must not wait for them. MATLAB's thread alone changes the task
// sets, so it runs those operations on a copy taken under the lock.
// Workers are launched and joined on MATLAB's thread only; a task leaves the
// registry only after every worker that writes to it has ended, so no worker
// ever touches a deleted task.
#pragma once

#include "SpecialTasks.h"
#include "TimerResolution.h"

#include "AITask.h"
#include "AOTask.h"
#include "CStringEx.h"
#include "DIOTask.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace stimgate {

class PictorDAQ {
 public:
  PictorDAQ();
  ~PictorDAQ();
  PictorDAQ(const PictorDAQ&) = delete;
  PictorDAQ& operator=(const PictorDAQ&) = delete;

  // Index 40: registration under a role, and release.
  void register_input(AITask* task, const CStringEx& role);
  void register_output(AOTask* task, const CStringEx& role);
  void register_digital(DIOTask* task, const CStringEx& role, bool idle, int32_t on, int32_t off);
  void release(uint64_t what);

  // Index 41: the group and webcam tasks together.
  void start_all();
  void stop_all();
  bool any_running();
  void flush_all();
  void flushmarker_all();
  void frontmarker_all();
  void backmarker_all();
  double min_available();

  // Index 42: event codes and the trial clock.
  void record(const std::vector<double>& codes);
  std::vector<double> code_list();
  std::vector<double> code_times();
  void restart_clock(uint64_t counter_start, double offset_seconds);
  void set_strobe(uint64_t mode, int32_t settle_us, int32_t hold_us);
  double clock() const;

  // Index 43: rewards.
  bool reward_is_analog();
  bool reward_is_digital();
  void start_reward(std::shared_ptr<RewardObject> reward);
  void mark_onset(double code);
  void mark_offset();
  std::vector<double> reward_onsets();
  std::vector<double> reward_offsets();

  // What the toggling flip does after the present and the codes.
  void launch_timed_ttls();
  void stop_started_outputs();
  void start_queued_outputs();
  // Stops the started outputs and TTL lines, then waits for every worker.
  void join();

  // A task is about to be deleted: it leaves every set, map, queue and role,
  // and the workers that write to it are cut short (their outputs switched
  // off) and waited for. Those are the timed TTLs on the task and, when it
  // is the reward task or holds a reward pulse, the rewards; every other
  // worker runs on. The code lines are written only under the registry's
  // lock, so leaving their role is enough. A TTL line switched on at the
  // last toggling flip is written idle.
  void forget(AITask* task);
  void forget(AOTask* task);
  void forget(DIOTask* task);
  // The manager is about to go (replaced or unloaded): as at the join, the
  // started outputs stop and the started TTL lines go idle; then every
  // worker is cut short and every task leaves the registry.
  void forget_all();

 private:
  using Lock = std::unique_lock<std::mutex>;

  void record_locked(const std::vector<double>& codes);
  void write_code(const std::vector<unsigned char>& lines);
  double last_code_time_locked() const;
  void clear_trial_locked();
  struct RewardTasks {
    AOTask* ao = nullptr;
    DIOTask* dio = nullptr;
  };
  // What a worker thread shares with MATLAB's thread: the request to end
  // early, and the outputs it writes to now (read and written under lock_).
  struct WorkerState {
    std::atomic<bool> cancelled{false};
    RewardTasks outputs;
  };
  struct Worker {
    std::shared_ptr<WorkerState> state;
    std::thread thread;
  };
  void wait_for_workers();
  void run_timed_ttl(TimedTTL pulse, WorkerState& state);
  void run_reward(std::shared_ptr<RewardObject> reward, WorkerState& state);
  void reward_output(const RewardObject& reward, const RewardTasks& tasks, bool on);
  // Asks the workers that write to the task to end (under lock_): the
  // rewards when it is the reward task, and every worker holding it.
  void cut_short_locked(const void* task, bool reward_role);
  void join_cut_short();
  void cancel_workers();
  template <class Op>
  void for_group_and_webcams(Op op);

  std::mutex lock_;
  std::set<StartableEx*> group_;
  std::set<AITask*> webcams_;
  std::set<StartableEx*> available_watch_;
  std::set<AOTask*> queued_outputs_;
  std::map<DIOTask*, bool> queued_ttls_;
  std::vector<TimedTTL> queued_timed_ttls_;
  std::set<AOTask*> started_outputs_;
  std::map<DIOTask*, bool> started_ttls_;
  std::vector<Worker> timed_ttl_workers_;
  std::vector<Worker> reward_workers_;
  std::vector<double> codes_;
  std::vector<double> code_times_;
  std::vector<double> reward_onsets_;
  std::vector<double> reward_offsets_;
  DIOTask* behavioral_codes_ = nullptr;
  DIOTask* strobe_bit_ = nullptr;
  uint64_t strobe_mode_ = 0;
  int32_t settle_us_ = 125;
  int32_t hold_us_ = 125;
  AOTask* reward_ao_ = nullptr;
  DIOTask* reward_dio_ = nullptr;
  uint64_t clock_start_ = 0;
  int64_t frequency_ = 1;
  double clock_offset_ = 0.0;
  std::optional<TimerResolution> worker_timing_;  // while any worker may run
};

}  // namespace stimgate
