// Special tasks, event codes, TTL lines and rewards (indices 40 to 43), with
// the fake plug-in's digital and analog tasks recording every write with a
// counter time stamp; and the operations of the toggling flip on the
// registry itself.
#include "ChildRun.h"
#include "Eventually.h"
#include "GatewaySession.h"

#include "DaqAdaptor.h"
#include "PictorDAQ.h"
#include "PlainTasks.h"
#include "daq_error.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

using namespace mexhost;
using namespace gatewayfake;

namespace {

constexpr uint64_t kCodes = 1, kStrobe = 2;

class SpecialTasks : public GatewaySession {
 protected:
  void role(double subsystem, uint64_t task, const char* name) {
    ok(0, {D(40), D(1), S("nidaq"), S("Dev1"), D(subsystem), U64(task), S(name)});
  }
  void code_lines(size_t lines, uint64_t mode, double settle = 125, double hold = 125) {
    create(kDIO, kCodes);
    channels(kDIO, kCodes, lines);
    role(kDIO, kCodes, "BehavioralCodes");
    create(kDIO, kStrobe);
    channels(kDIO, kStrobe, 1);
    role(kDIO, kStrobe, "StrobeBit");
    ok(0, {D(42), D(102), D(double(mode)), D(settle), D(hold)});
  }
  void record(std::vector<double> codes) { ok(0, {D(42), D(1), Matrix(1, codes.size(), codes)}); }

  // Both tasks' writes in time order, each tagged with its task.
  struct Write {
    double time;
    uint64_t task;
    std::vector<double> values;
  };
  std::vector<Write> writes() {
    std::vector<Write> all;
    for (uint64_t task : {kCodes, kStrobe})
      for (const LoggedCall& c : log(kDIO, task))
        if (c.kind == PutValue) all.push_back({c.time, task, c.values});
    std::stable_sort(all.begin(), all.end(), [](const Write& a, const Write& b) { return a.time < b.time; });
    return all;
  }
};

std::vector<double> lines_of(uint64_t code, size_t n) {
  std::vector<double> lines(n);
  for (size_t k = 0; k < n; ++k) lines[k] = double((code >> k) & 1);
  return lines;
}

double code_of(const std::vector<double>& lines) {
  double code = 0;
  for (size_t k = 0; k < lines.size(); ++k) code += lines[k] * std::ldexp(1.0, int(k));
  return code;
}

TEST_F(SpecialTasks, StrobeModesWriteEachCodeInTheirOrderWithSettleAndHold) {
  code_lines(8, 1);
  record({9, std::nan(""), 4});
  std::vector<Write> w = writes();
  ASSERT_EQ(w.size(), 6u);
  const std::vector<double> low{0}, high{1};
  const Write expected[] = {{0, kStrobe, low}, {0, kCodes, lines_of(9, 8)}, {0, kStrobe, high},
                            {0, kStrobe, low}, {0, kCodes, lines_of(4, 8)}, {0, kStrobe, high}};
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(w[k].task, expected[k].task) << k;
    EXPECT_EQ(w[k].values, expected[k].values) << k;
  }
  const double settle = 124e-6, hold = 124e-6;  // 125 us, less the stamps' rounding
  EXPECT_GE(w[2].time - w[1].time, settle);
  EXPECT_GE(w[3].time - w[2].time, hold);
  EXPECT_GE(w[5].time - w[4].time, settle);

  CallResult lists = ok(2, {D(42), D(2)});
  EXPECT_EQ(mxGetNumberOfElements(lists.out(0)), 2u);
  EXPECT_EQ(doubles(lists.out(1)), (std::vector<double>{9, 4}));
  EXPECT_EQ(mxGetN(lists.out(1)), 1u);  // a column
}

TEST_F(SpecialTasks, FallingStrobeAndNoStrobe) {
  code_lines(4, 2);
  record({3});
  std::vector<Write> falling = writes();
  ASSERT_EQ(falling.size(), 3u);
  EXPECT_EQ(falling[0].values, std::vector<double>{1});
  EXPECT_EQ(falling[2].values, std::vector<double>{0});

  ok(0, {D(42), D(102), D(3), D(200), D(125)});
  record({5});
  std::vector<Write> w = writes();
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[3].values, lines_of(5, 4));
  EXPECT_EQ(w[4].values, lines_of(0, 4));  // the lines are reset after the settle time
  EXPECT_GE(w[4].time - w[3].time, 199e-6);
}

TEST_F(SpecialTasks, CodesWiderThanTheLinesKeepTheirLowBits) {
  code_lines(8, 1);
  record({300});
  std::vector<Write> w = writes();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[1].values, lines_of(44, 8));
}

// Strobe mode 0 (the initial one) and other modes that cannot strobe
// write nothing; each code is still recorded with its time.
TEST_F(SpecialTasks, ModesThatCannotStrobeRecordEachCodeWithItsTime) {
  code_lines(8, 0);
  for (double mode : {0.0, 4.0}) {
    ok(0, {D(42), D(102), D(mode), D(125), D(125)});
    ok(0, {D(42), D(101), U64(0)});  // a new trial: empty lists
    record({5, std::nan(""), 6});
    CallResult lists = ok(2, {D(42), D(2)});
    EXPECT_EQ(doubles(lists.out(1)), (std::vector<double>{5, 6})) << mode;
    EXPECT_EQ(mxGetNumberOfElements(lists.out(0)), 2u) << mode;
    EXPECT_TRUE(writes().empty()) << mode;
  }
}

TEST_F(SpecialTasks, WithoutACodeTaskCodesAreOnlyRecorded) {
  record({5, std::nan(""), 6});
  CallResult lists = ok(2, {D(42), D(2)});
  EXPECT_EQ(doubles(lists.out(1)), (std::vector<double>{5, 6}));
  EXPECT_EQ(mxGetNumberOfElements(lists.out(0)), 2u);
}

// The trial clock is the counter since the given start, less the offset,
// in ms: a code's time lies between the counter readings taken around it.
TEST_F(SpecialTasks, ClockRestartClearsTheTrial) {
  record({1, 2});
  LARGE_INTEGER f, start, before, after;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&start);
  ok(0, {D(42), D(101), U64(uint64_t(start.QuadPart)), D(0.5)});
  CallResult lists = ok(2, {D(42), D(2)});
  EXPECT_TRUE(mxIsEmpty(lists.out(0)));
  QueryPerformanceCounter(&before);
  record({7});
  QueryPerformanceCounter(&after);
  auto trial_ms = [&](const LARGE_INTEGER& c) {
    return (double(c.QuadPart - start.QuadPart) / double(f.QuadPart) - 0.5) * 1000.0;
  };
  const double t = scalar(ok(2, {D(42), D(2)}).out(0));
  EXPECT_GE(t, trial_ms(before) - 1e-6);
  EXPECT_LE(t, trial_ms(after) + 1e-6);
}

TEST_F(SpecialTasks, TtlLinesGoBackToTheirIdleLevelAtTheJoin) {
  create(kDIO, 5);
  create(kDIO, 6);
  ok(0, {D(40), D(1), S("nidaq"), S("Dev1"), D(kDIO), U64(5), S("TTL"), L(true)});
  ok(0, {D(40), D(1), S("nidaq"), S("Dev1"), D(kDIO), U64(6), S("TTL"), L(false)});
  ok(0, {D(40), D(2), D(3)});
  ASSERT_EQ(log(kDIO, 5).size(), 1u);
  EXPECT_EQ(log(kDIO, 5)[0].values, std::vector<double>{1});
  EXPECT_EQ(log(kDIO, 6)[0].values, std::vector<double>{0});
}

TEST_F(SpecialTasks, RewardPulsesMatchTheirOnsetAndOffsetLists) {
  create(kDIO, 7);
  channels(kDIO, 7, 1);
  role(kDIO, 7, "Reward");
  Array on(mxCreateLogicalScalar(true)), off(mxCreateLogicalScalar(false));
  ok(0, {D(43), D(1), D(3), D(20), D({std::nan(""), std::nan(""), std::nan("")}), D(30), D(1), std::move(on),
         std::move(off)});
  ok(0, {D(40), D(2), D(3)});  // join
  CallResult lists = ok(2, {D(43), D(4)});
  std::vector<double> onsets = doubles(lists.out(0)), offsets = doubles(lists.out(1));
  ASSERT_EQ(onsets.size(), 3u);
  ASSERT_EQ(offsets.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_GE(offsets[k] - onsets[k], 19.0) << k;
    if (k) {
      EXPECT_GE(onsets[k] - offsets[k - 1], 29.0) << k;
    }
  }
  std::vector<LoggedCall> pulses = log(kDIO, 7);
  ASSERT_EQ(pulses.size(), 6u);
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(pulses[k].values, std::vector<double>{k % 2 ? 0.0 : 1.0}) << k;
  EXPECT_GE(pulses[1].time - pulses[0].time, 0.019);
}

// The reward goes to the reward task registered last, analog or digital:
// the on and off values of each pulse, as doubles for an analog task.
TEST_F(SpecialTasks, AnAnalogRewardAndRewardTasksReplacingEachOther) {
  create(kDIO, 7);
  channels(kDIO, 7, 1);
  create(kAO, 9);
  channels(kAO, 9, 2);
  auto reward_of_two_pulses = [&] {
    ok(0, {D(43), D(1), D(2), D(5), D({std::nan("")}), D(5), D(1), D({2.5, -1}), D({0, 0.25})});
    ok(0, {D(40), D(2), D(3)});
  };
  role(kDIO, 7, "Reward");
  role(kAO, 9, "Reward");  // replaces the digital one
  reward_of_two_pulses();
  EXPECT_TRUE(log(kDIO, 7).empty());
  std::vector<LoggedCall> analog = log(kAO, 9);
  ASSERT_EQ(analog.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(analog[k].kind, PutSample) << k;
    EXPECT_EQ(analog[k].values, (k % 2 ? std::vector<double>{0, 0.25} : std::vector<double>{2.5, -1})) << k;
  }

  role(kDIO, 7, "Reward");  // and the digital one replaces it again
  reward_of_two_pulses();
  EXPECT_EQ(log(kAO, 9).size(), 4u);
  std::vector<LoggedCall> digital = log(kDIO, 7);
  ASSERT_EQ(digital.size(), 4u);
  for (size_t k = 0; k < 4; ++k)  // logical bytes of [2.5 -1] and [0 0.25]
    EXPECT_EQ(digital[k].values, (k % 2 ? std::vector<double>{0, 1} : std::vector<double>{1, 1})) << k;
  CallResult lists = ok(2, {D(43), D(4)});
  EXPECT_EQ(mxGetNumberOfElements(lists.out(0)), 4u);
  EXPECT_EQ(mxGetNumberOfElements(lists.out(1)), 4u);
}

TEST_F(SpecialTasks, RewardOnsetMarksAndWaitsThatCannotHang) {
  ok(0, {D(43), D(2), D(std::nan("")), D(std::nan(""))});
  ok(0, {D(43), D(2), D(-1), D(12)});
  ok(0, {D(43), D(3)});
  for (double wait : {-1.0, std::nan(""), HUGE_VAL, -HUGE_VAL}) ok(0, {D(42), D(103), D(wait)});
  CallResult lists = ok(2, {D(43), D(4)});
  EXPECT_EQ(mxGetNumberOfElements(lists.out(0)), 2u);
  EXPECT_EQ(mxGetNumberOfElements(lists.out(1)), 1u);
  EXPECT_EQ(doubles(ok(2, {D(42), D(2)}).out(1)), std::vector<double>{12});  // the onset's code
}

// A count that is NaN, infinite or negative (which would truncate to
// nearly 2^64) gives no pulse: each would be a practically endless train
// whose lists grow without bound and whose join never returns. The pause
// before the join gives such a train time to show itself, so that a fault
// fails the test rather than hanging the join.
TEST_F(SpecialTasks, RewardCountsThatAreNoCountGiveNoPulse) {
  create(kDIO, 7);
  channels(kDIO, 7, 1);
  role(kDIO, 7, "Reward");
  for (double count : {std::nan(""), HUGE_VAL, -HUGE_VAL, -1.0}) {
    ok(0, {D(43), D(1), D(count), D(0), D({std::nan("")}), D(0), D(0), L(true), L(false)});
    Sleep(50);
    CallResult lists = ok(2, {D(43), D(4)});
    ASSERT_TRUE(mxIsEmpty(lists.out(0))) << count;
    ASSERT_TRUE(mxIsEmpty(lists.out(1))) << count;
    ok(0, {D(40), D(2), D(3)});
  }
  EXPECT_TRUE(log(kDIO, 7).empty());
}

TEST_F(SpecialTasks, GroupOperationsAndTheSmallestAvailableCount) {
  EXPECT_EQ(scalar(ok(1, {D(41), D(7)}).out(0)), 18446744073709551615.0);
  create(kAI, 8);
  channels(kAI, 8, 1);
  ok(0, {D(40), D(1), S("nidaq"), S("Dev1"), D(kAI), U64(8), S("")});
  ok(0, {D(41), D(0)});
  EXPECT_TRUE(mxIsLogicalScalarTrue(ok(1, {D(41), D(2)}).out(0)));
  set(kAI, 8, "FakeData", D({1, 2, 3}));
  EXPECT_EQ(scalar(ok(1, {D(41), D(7)}).out(0)), 3);
  ok(0, {D(41), D(1)});
  EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(41), D(2)}).out(0)));
  ok(0, {D(40), D(2), D(0)});
  EXPECT_EQ(scalar(ok(1, {D(41), D(7)}).out(0)), 18446744073709551615.0);
}

// Index 41 on a group task and a "Webcam" task: a webcam is triggered
// only while it runs and stopped only while it logs, answers "running"
// with logging(), and stays out of the smallest available count; both get
// the flush and the three markers.
TEST_F(SpecialTasks, GroupAndWebcamTasksTogether) {
  constexpr uint64_t kGroup = 8, kWebcam = 9;
  for (uint64_t t : {kGroup, kWebcam}) {
    create(kAI, t);
    channels(kAI, t, 1);
  }
  role(kAI, kGroup, "");
  role(kAI, kWebcam, "Webcam");
  auto events_of = [&](uint64_t t) {
    CallResult r = ok(1, {D(27), S("nidaq"), S("Dev1"), D(kAI), U64(t)});
    std::vector<std::string> names;
    for (size_t k = 0; k < mxGetNumberOfElements(r.out(0)); ++k) names.push_back(text(mxGetField(r.out(0), k, "Type")));
    return names;
  };
  auto ai = [&](int nlhs, double code, uint64_t t) { return ok(nlhs, {D(22), D(code), S("nidaq"), S("Dev1"), U64(t)}); };
  auto feed = [&](uint64_t t, std::vector<double> v) { set(kAI, t, "FakeData", Matrix(1, v.size(), v)); };

  ok(0, {D(41), D(0)});  // the group task starts; the webcam, not running, is not triggered
  EXPECT_EQ(events_of(kGroup), std::vector<std::string>{"Start"});
  EXPECT_TRUE(events_of(kWebcam).empty());
  ai(0, 1, kWebcam);
  ok(0, {D(41), D(0)});
  EXPECT_EQ(events_of(kWebcam), (std::vector<std::string>{"Start", "Trigger"}));
  EXPECT_EQ(events_of(kGroup), std::vector<std::string>{"Start"});  // already running

  feed(kGroup, {1, 2, 3});
  feed(kWebcam, {10, 20, 30});
  ok(0, {D(41), D(6)});  // back markers
  ok(0, {D(41), D(5)});  // front markers
  feed(kGroup, {4, 5});
  feed(kWebcam, {40});
  EXPECT_EQ(doubles(ai(1, 104, kGroup).out(0)), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(doubles(ai(1, 104, kWebcam).out(0)), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(doubles(ai(1, 105, kGroup).out(0)), (std::vector<double>{4, 5}));
  EXPECT_EQ(doubles(ai(1, 105, kWebcam).out(0)), (std::vector<double>{40}));

  ok(0, {D(41), D(4)});  // flush markers: a flush keeps what comes after them
  feed(kGroup, {6, 7, 8});
  feed(kWebcam, {50, 60});
  ok(0, {D(41), D(3)});
  EXPECT_EQ(scalar(ai(1, 8, kGroup).out(0)), 3);
  EXPECT_EQ(scalar(ai(1, 8, kWebcam).out(0)), 2);
  EXPECT_EQ(scalar(ok(1, {D(41), D(7)}).out(0)), 3);  // the webcam is not watched

  EXPECT_TRUE(mxIsLogicalScalarTrue(ok(1, {D(41), D(2)}).out(0)));
  ok(0, {D(41), D(1)});
  EXPECT_FALSE(mxIsLogicalScalarTrue(ai(1, 4, kGroup).out(0)));
  EXPECT_FALSE(mxIsLogicalScalarTrue(ai(1, 4, kWebcam).out(0)));
  EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(41), D(2)}).out(0)));
}

// Deleting a task cuts short only the workers that write to it: a reward
// keeps all its pulses while unrelated tasks of every kind are deleted.
TEST_F(SpecialTasks, DeletingUnrelatedTasksLeavesARewardWhole) {
  create(kDIO, 7);
  channels(kDIO, 7, 1);
  role(kDIO, 7, "Reward");
  create(kAI, 8);
  role(kAI, 8, "");
  create(kAO, 9);
  role(kAO, 9, "");
  create(kDIO, 10);
  ok(0, {D(40), D(1), S("nidaq"), S("Dev1"), D(kDIO), U64(10), S("TTL"), L(false)});
  ok(0, {D(43), D(1), D(2), D(150), D({std::nan("")}), D(50), D(1), L(true), L(false)});
  ok(0, {D(21), D(2), S("nidaq"), S("Dev1"), D(kAI), U64(8)});
  ok(0, {D(21), D(2), S("nidaq"), S("Dev1"), D(kAO), U64(9)});
  ok(0, {D(21), D(2), S("nidaq"), S("Dev1"), D(kDIO), U64(10)});
  ok(0, {D(40), D(2), D(3)});
  std::vector<LoggedCall> pulses = log(kDIO, 7);
  ASSERT_EQ(pulses.size(), 4u);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(pulses[k].values, std::vector<double>{k % 2 ? 0.0 : 1.0}) << k;
  EXPECT_GE(pulses[3].time - pulses[2].time, 0.149);  // the second pulse lasted its 150 ms
}

TEST_F(SpecialTasks, DeletedAndReplacedTasksLeaveTheRegistry) {
  code_lines(8, 1);
  create(kAI, 9);
  role(kAI, 9, "");
  ok(0, {D(21), D(2), S("nidaq"), S("Dev1"), D(kDIO), U64(kCodes)});
  ok(0, {D(21), D(2), S("nidaq"), S("Dev1"), D(kAI), U64(9)});
  record({3});  // no code task any more: recorded only
  ok(0, {D(41), D(0)});
  EXPECT_EQ(scalar(ok(1, {D(41), D(7)}).out(0)), 18446744073709551615.0);

  ok(0, {D(40), D(1), S("nidaq"), S("Dev1"), D(kDIO), U64(kStrobe), S("TTL"), L(true)});
  ok(0, {D(20), D(4)});  // every task goes with the manager
  ok(0, {D(40), D(2), D(3)});
  record({4});
  EXPECT_EQ(doubles(ok(2, {D(42), D(2)}).out(1)), (std::vector<double>{3, 4}));
}

// A reward worker records codes while MATLAB's thread does too: every
// strobe edge must see one whole code, and every code an edge. MATLAB's
// thread records until the reward's last code is in the list, so the two
// writers overlap (checked: a MATLAB code lies between reward codes).
TEST_F(SpecialTasks, CodesFromRewardWorkersAndMatlabNeverInterleave) {
  code_lines(8, 1, 20, 20);
  create(kDIO, 7);
  channels(kDIO, 7, 1);
  role(kDIO, 7, "Reward");
  constexpr size_t kPulses = 40;
  std::vector<double> reward_codes(kPulses);
  for (size_t k = 0; k < kPulses; ++k) reward_codes[k] = double(200 + k);  // MATLAB's codes stay below 200
  ok(0, {D(43), D(1), D(kPulses), D(1), Matrix(1, kPulses, reward_codes), D(5), D(1), L(true), L(false)});
  auto is_reward_code = [](double c) { return c >= 200; };
  std::vector<double> recorded;
  for (int k = 0; size_t(std::count_if(recorded.begin(), recorded.end(), is_reward_code)) < kPulses; ++k) {
    record({double(k % 199 + 1)});
    recorded = doubles(ok(2, {D(42), D(2)}).out(1));
  }
  ok(0, {D(40), D(2), D(3)});

  const auto first_reward = std::find_if(recorded.begin(), recorded.end(), is_reward_code);
  const auto last_reward = std::find_if(recorded.rbegin(), recorded.rend(), is_reward_code).base();
  ASSERT_TRUE(std::any_of(first_reward, last_reward, [&](double c) { return !is_reward_code(c); }))
      << "the reward's codes were all recorded before MATLAB's thread recorded any between them";
  std::vector<Write> w = writes();
  std::vector<double> at_edges;
  const std::vector<double>* last_code = nullptr;
  size_t codes_since_low = 0;
  for (const Write& x : w) {
    if (x.task == kCodes) {
      last_code = &x.values;
      ++codes_since_low;
    } else if (x.values == std::vector<double>{0}) {
      codes_since_low = 0;
    } else {
      ASSERT_NE(last_code, nullptr);
      EXPECT_EQ(codes_since_low, 1u) << "more than one code between two strobe edges";
      at_edges.push_back(code_of(*last_code));
    }
  }
  EXPECT_EQ(at_edges, recorded);
}

// ---- workers outliving what they use ---------------------------------------
// Deleting the reward task, replacing the manager or unloading the module
// cuts the running reward short instead of waiting out a reward that may
// last for days. Each case runs in a child process with a time limit, so
// that a hang or a crash fails its own test instead of the whole run.

class WorkerLifetime : public SpecialTasks {
 protected:
  void SetUp() override {
    if (!childrun::in_child()) GTEST_SKIP() << "runs in a child process of WorkerLifetimeIsolated";
    create(kDIO, 7);
    channels(kDIO, 7, 1);
    role(kDIO, 7, "Reward");
    // A reward far longer than the child's time limit: 1000 pulses of 1 s.
    ok(0, {D(43), D(1), D(1000), D(1000), D({std::nan("")}), D(1000), D(1), L(true), L(false)});
    // Cut short only once the first pulse is on: how soon the worker gets
    // there depends on the machine, not on the gateway.
    for (int waited = 0; waited < 30000 && onsets() == 0; waited += 10) Sleep(10);
  }
  size_t onsets() { return mxGetNumberOfElements(ok(2, {D(43), D(4)}).out(0)); }
  void expect_every_onset_has_its_offset() {
    CallResult lists = ok(2, {D(43), D(4)});
    EXPECT_GE(mxGetNumberOfElements(lists.out(0)), 1u);
    EXPECT_EQ(mxGetNumberOfElements(lists.out(0)), mxGetNumberOfElements(lists.out(1)));
  }
};

TEST_F(WorkerLifetime, DeletingTheRewardTask) {
  ok(0, {D(21), D(2), S("nidaq"), S("Dev1"), D(kDIO), U64(7)});
  expect_every_onset_has_its_offset();
}

TEST_F(WorkerLifetime, ReplacingTheManager) {
  ok(0, {D(20), D(4)});
  expect_every_onset_has_its_offset();
  ok(0, {D(40), D(2), D(3)});
}

TEST_F(WorkerLifetime, UnloadingTheModule) {
  module.unload();
  EXPECT_FALSE(module.loaded());
}

TEST(WorkerLifetimeIsolated, EachCaseFinishesInTime) {
  for (const char* name : {"WorkerLifetime.DeletingTheRewardTask", "WorkerLifetime.ReplacingTheManager",
                           "WorkerLifetime.UnloadingTheModule"})
    EXPECT_EQ(childrun::run_tests(name, 240000), 0) << name;
  // A child that ran nothing has shown nothing.
  EXPECT_NE(childrun::run_tests("WorkerLifetime.NoSuchCase", 240000), 0);
}

// ---- the toggling flip's operations on the registry, in-process ------------

// Tasks whose start, stop, trigger and flush run what the test gives them
// (told which operation it is): the long wait of a webcam's graph or of a
// driver's task, or a failure. The input runs and logs from the start, as a
// running webcam does.
using Operation = std::function<void(const std::string& which)>;

class ScriptedInput : public PlainAI {
 public:
  explicit ScriptedInput(Operation operation) : PlainAI(0), operation_(std::move(operation)) {
    running_ = logging_ = true;
  }
  void start() override { operation_("start"); }
  void stop() override { operation_("stop"); }
  void trigger(size_t) override { operation_("trigger"); }
  void flushdata(size_t) override { operation_("flush"); }

 private:
  Operation operation_;
};

class ScriptedOutput : public PlainAO {
 public:
  explicit ScriptedOutput(Operation operation) : PlainAO(0), operation_(std::move(operation)) {}
  using PlainAO::stop;
  void stop(size_t) override { operation_("stop"); }
  void trigger() override { operation_("trigger"); }

 private:
  Operation operation_;
};

class FlipOperations : public ::testing::Test {
 protected:
  FlipOperations() {
    plugin_ = LoadLibraryW((program_folder() + L"\\acqni_" + kWord + L".dll").c_str());
    auto create_object = reinterpret_cast<DaqAdaptor* (*)()>(GetProcAddress(plugin_, "CreateObject"));
    adaptor_.reset(create_object());
  }
  ~FlipOperations() override {
    registry_.forget_all();
    adaptor_.reset();
    FreeLibrary(plugin_);
  }
  DIOTask* dio(uint64_t n) {
    adaptor_->CreateDIOTask("Dev1", n);
    return adaptor_->GetDIOTask("Dev1", n);
  }
  AOTask* ao(uint64_t n) {
    adaptor_->CreateAOTask("Dev1", n);
    return adaptor_->GetAOTask("Dev1", n);
  }
  AITask* ai(uint64_t n) {
    adaptor_->CreateAITask("Dev1", n);
    return adaptor_->GetAITask("Dev1", n);
  }
  // The fake tasks' clock: the counter in seconds.
  static double now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
  }
  static constexpr double kStampRounding = 1e-9;  // of a counter value divided into seconds
  struct Logged {
    double time;
    int kind;
    double first;  // the first value written, NaN for none
  };
  static std::vector<Logged> writes(Setable* task) {
    Property p = task->get("FakeLog", false);
    std::vector<Logged> out;
    for (size_t i = 0; i < p.rows; ++i)
      out.push_back({p.numbers[i], int(p.numbers[i + p.rows]), p.cols > 2 ? p.numbers[i + 2 * p.rows] : std::nan("")});
    return out;
  }

#ifdef _WIN64
  static constexpr const wchar_t* kWord = L"x64";
#else
  static constexpr const wchar_t* kWord = L"x86";
#endif
  HMODULE plugin_ = nullptr;
  std::unique_ptr<DaqAdaptor> adaptor_;
  stimgate::PictorDAQ registry_;
};

TEST_F(FlipOperations, TtlLinesSwitchOnAndOffAroundFlips) {
  DIOTask* high_idle = dio(1);
  DIOTask* low_idle = dio(2);
  registry_.register_digital(high_idle, "TTL", true, 0, 0);
  registry_.register_digital(low_idle, "TTL", false, 0, 0);
  registry_.stop_started_outputs();  // the previous flip's lines go idle
  registry_.start_queued_outputs();  // this flip's lines go on
  registry_.stop_started_outputs();  // and off at the next flip
  auto a = writes(high_idle), b = writes(low_idle);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].first, 1);
  EXPECT_EQ(a[1].first, 0);  // a true idle level gives a low-going pulse
  EXPECT_EQ(a[2].first, 1);
  EXPECT_EQ(b[1].first, 1);
  EXPECT_EQ(b[2].first, 0);
}

// The on and off times both count from the launch: with the off time
// before the on time, the line goes on after 10 ms and off right after it
// (no wait of its own). The counter stamps show what the waits guarantee:
// on no earlier than 10 ms after the launch, then off.
TEST_F(FlipOperations, TimedTtlOffTimeCountsFromTheFlip) {
  DIOTask* line = dio(3);
  registry_.register_digital(line, "TimedTTL", false, 10, 5);
  const double launched = now();
  registry_.launch_timed_ttls();
  registry_.join();
  auto w = writes(line);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].first, 1);
  EXPECT_EQ(w[1].first, 0);
  EXPECT_GE(w[0].time - launched, 0.010 - kStampRounding);
  EXPECT_GE(w[1].time, w[0].time);
  registry_.launch_timed_ttls();  // the queue was emptied
  registry_.join();
  EXPECT_EQ(writes(line).size(), 2u);
}

// A task leaving the registry cuts short the workers that write to it and
// no other: the reward on its task keeps both pulses, the timed TTL on its
// line switches off no earlier than its off time. After forget returns no
// worker writes to the task any more, and what it wrote last is the off
// level.
TEST_F(FlipOperations, ForgettingATaskCutsShortOnlyTheWorkersWritingToIt) {
  enum Which { UnrelatedInput, UnrelatedOutput, UnrelatedDigital, CodeLines, RewardTask, TtlLine };
  uint64_t next = 100;
  for (Which which : {UnrelatedInput, UnrelatedOutput, UnrelatedDigital, CodeLines, RewardTask, TtlLine}) {
    stimgate::PictorDAQ registry;
    DIOTask* reward_task = dio(next++);
    DIOTask* ttl_line = dio(next++);
    DIOTask* code_lines = dio(next++);
    for (int line = 0; line < 8; ++line) code_lines->addline(0, line, DigitalLines::Output);
    AITask* input = ai(next++);
    AOTask* output = ao(next++);
    DIOTask* digital = dio(next++);
    registry.register_digital(reward_task, "Reward", false, 0, 0);
    registry.register_digital(code_lines, "BehavioralCodes", false, 0, 0);
    registry.set_strobe(3, 20, 20);
    registry.register_digital(ttl_line, "TimedTTL", false, 100, 300);
    registry.register_input(input, "");
    registry.register_output(output, "");
    registry.register_digital(digital, "TTL", false, 0, 0);
    auto reward = std::make_shared<stimgate::RewardObject>();
    reward->count = 2;
    reward->duration = 150;
    reward->pause = 50;
    reward->sleep = true;
    reward->codes = {7, 8};
    reward->outputs = 1;
    reward->on_bytes = {1};
    reward->off_bytes = {0};
    const double launched = now();
    registry.start_reward(reward);
    registry.launch_timed_ttls();

    Setable* leaving = nullptr;
    switch (which) {
      case UnrelatedInput: registry.forget(input); break;
      case UnrelatedOutput: registry.forget(output); break;
      case UnrelatedDigital: registry.forget(digital); break;
      case CodeLines: registry.forget(code_lines); leaving = code_lines; break;
      case RewardTask: registry.forget(reward_task); leaving = reward_task; break;
      case TtlLine: registry.forget(ttl_line); leaving = ttl_line; break;
    }
    const size_t written_before_return = leaving ? writes(leaving).size() : 0;
    registry.join();

    if (leaving) {
      auto w = writes(leaving);
      EXPECT_EQ(w.size(), written_before_return) << which << ": a worker wrote to a forgotten task";
      if (!w.empty()) {
        EXPECT_EQ(w.back().first, 0) << which;
      }
    }
    if (which != RewardTask) {
      auto pulses = writes(reward_task);
      ASSERT_EQ(pulses.size(), 4u) << which;
      for (size_t k = 0; k < 4; ++k) EXPECT_EQ(pulses[k].first, k % 2 ? 0 : 1) << which;
      EXPECT_GE(pulses[3].time - pulses[2].time, 0.150 - kStampRounding) << which;
    }
    if (which != TtlLine) {
      auto ttl = writes(ttl_line);
      ASSERT_EQ(ttl.size(), 2u) << which;
      EXPECT_EQ(ttl[0].first, 1);
      EXPECT_EQ(ttl[1].first, 0);
      EXPECT_GE(ttl[1].time - launched, 0.300 - kStampRounding) << which;
    }
  }
}

// A task's start, stop, trigger or flush may take long: a logging webcam's
// stop waits up to a second for its graph, an NI task's as long as the
// driver takes. A reward pulse that is on meanwhile must still end on time:
// each operation here waits until the reward task has written the pulse's
// off value, and tells whether that came while it waited.
TEST_F(FlipOperations, ARewardEndsWhileTasksStartStopTriggerOrFlush) {
  using Run = void (stimgate::PictorDAQ::*)();
  struct Case {
    const char* name;
    const char* role;  // of the input; null for the output
    Run run;
  } cases[] = {
      {"group start", "", &stimgate::PictorDAQ::start_all},
      {"group stop", "", &stimgate::PictorDAQ::stop_all},
      {"group flush", "", &stimgate::PictorDAQ::flush_all},
      {"webcam trigger", "Webcam", &stimgate::PictorDAQ::start_all},
      {"webcam stop", "Webcam", &stimgate::PictorDAQ::stop_all},
      {"output stop", nullptr, &stimgate::PictorDAQ::stop_started_outputs},
      {"output trigger", nullptr, &stimgate::PictorDAQ::start_queued_outputs},
  };
  uint64_t next = 300;
  for (const Case& c : cases) {
    stimgate::PictorDAQ registry;
    DIOTask* reward_task = dio(next++);
    // The reward task's writes: the pulse's on value, then its off value.
    auto pulse_written = [reward_task](size_t count) {
      return [reward_task, count] { return writes(reward_task).size() >= count; };
    };
    int held = 0, off_while_held = 0;
    const Operation hold = [&](const std::string&) {
      ++held;
      if (WaitFor(pulse_written(2), std::chrono::seconds(10))) ++off_while_held;
    };
    ScriptedInput input(hold);
    ScriptedOutput output(hold);
    registry.register_digital(reward_task, "Reward", false, 0, 0);
    if (c.role) registry.register_input(&input, c.role);
    else registry.register_output(&output, "");
    auto reward = std::make_shared<stimgate::RewardObject>();
    reward->count = 1;
    reward->duration = 20;
    reward->sleep = true;
    reward->outputs = 1;
    reward->on_bytes = {1};
    reward->off_bytes = {0};
    registry.start_reward(reward);
    ASSERT_TRUE(WaitFor(pulse_written(1))) << c.name;
    (registry.*c.run)();
    registry.join();
    // The join stops a started output once more; by then the pulse is over.
    EXPECT_GE(held, 1) << c.name;
    EXPECT_EQ(off_while_held, held) << c.name << ": the reward stayed on until the operation ended";
    EXPECT_EQ(registry.reward_offsets().size(), 1u) << c.name;
  }
}

// A reset (a task deleted, the manager replaced, the module unloaded) writes
// the lines that the last toggling flip switched on back to idle before the
// registry lets go of them: nothing resets them later. An output that fails
// to stop leaves no line on, and its failure is reported.
TEST_F(FlipOperations, LettingGoOfTasksWritesTheStartedLinesIdle) {
  enum How { EachTask, AllTasks, AllTasksWithABrokenOutput };
  uint64_t next = 400;
  for (How how : {EachTask, AllTasks, AllTasksWithABrokenOutput}) {
    stimgate::PictorDAQ registry;
    DIOTask* high_idle = dio(next++);
    DIOTask* low_idle = dio(next++);
    ScriptedOutput broken([](const std::string& which) {
      if (which == "stop") throw daq_error(std::string("the output did not stop"));
    });
    registry.register_digital(high_idle, "TTL", true, 0, 0);
    registry.register_digital(low_idle, "TTL", false, 0, 0);
    if (how == AllTasksWithABrokenOutput) registry.register_output(&broken, "");
    registry.start_queued_outputs();  // the toggling flip switches the lines on
    std::string failure;
    if (how == EachTask) {
      registry.forget(high_idle);
      registry.forget(low_idle);
    } else {
      failure = ErrorOf([&] { registry.forget_all(); });
    }
    EXPECT_EQ(failure, how == AllTasksWithABrokenOutput ? "the output did not stop" : "") << how;
    auto a = writes(high_idle), b = writes(low_idle);
    ASSERT_EQ(a.size(), 2u) << how;
    ASSERT_EQ(b.size(), 2u) << how;
    EXPECT_EQ(a[1].first, 1) << how;  // idle again
    EXPECT_EQ(b[1].first, 0) << how;
    // Nothing is left registered to switch or stop.
    EXPECT_EQ(ErrorOf([&] { registry.join(); }), "") << how;
    EXPECT_EQ(writes(high_idle).size(), 2u) << how;
  }
}

TEST_F(FlipOperations, QueuedOutputsAreTriggeredThenStopped) {
  AOTask* out = ao(4);
  registry_.register_output(out, "");
  registry_.stop_started_outputs();
  registry_.start_queued_outputs();
  registry_.stop_started_outputs();
  auto w = writes(out);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].kind, 7);  // stop(0)
  EXPECT_EQ(w[0].first, 0);
  EXPECT_EQ(w[1].kind, 3);  // trigger
  EXPECT_EQ(w[2].kind, 7);
}

}  // namespace
