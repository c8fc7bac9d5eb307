// Index 9 through the MATLAB test host with the fake plug-in's tasks, which
// stamp every write with the performance counter: the toggling flip writes
// its event codes, switches the TTL lines and triggers the outputs after
// the present, counts timed TTL pulses from it, and ends or keeps what the
// previous flip started.
#include "StimulusSession.h"

#include <windows.h>

#include <algorithm>

using namespace mexhost;
using namespace gatewayfake;

namespace {

constexpr uint64_t kCodes = 1, kTtl = 2, kTimed = 3, kOutput = 4;

class Flips : public StimulusSession {
 protected:
  void SetUp() override {
    open_subject(0, 0, 160, 120);
    // The trial clock from the counter's origin: flip times in ms are then
    // on the fake tasks' time base (counter seconds).
    ok(0, {D(42), D(101), U64(0)});
    create(kDIO, kCodes);
    channels(kDIO, kCodes, 8);
    ok(0, {D(40), D(1), S("nidaq"), S("Dev1"), D(kDIO), U64(kCodes), S("BehavioralCodes")});
    ok(0, {D(42), D(102), D(3), D(50), D(50)});  // no strobe line
    create(kDIO, kTtl);
    channels(kDIO, kTtl, 1);
    ok(0, {D(40), D(1), S("nidaq"), S("Dev1"), D(kDIO), U64(kTtl), S("TTL"), L(false)});
    create(kDIO, kTimed);
    channels(kDIO, kTimed, 1);
    ok(0, {D(40), D(1), S("nidaq"), S("Dev1"), D(kDIO), U64(kTimed), S("TimedTTL"), L(false), D(10), D(20)});
    create(kAO, kOutput);
    channels(kAO, kOutput, 1);
    ok(0, {D(40), D(1), S("nidaq"), S("Dev1"), D(kAO), U64(kOutput), S("")});
  }
  void TearDown() override { ok(0, {D(40), D(2), D(3)}); }

  double toggle(bool present, std::vector<double> codes, int end_previous = -1) {
    CallResult r = end_previous < 0
                       ? ok(1, {D(9), D(4), L(present), Matrix(1, codes.size(), codes)})
                       : ok(1, {D(9), D(4), L(present), Matrix(1, codes.size(), codes), L(end_previous != 0)});
    return scalar(r.out(0)) / 1000.0;
  }
  static std::vector<LoggedCall> after(const std::vector<LoggedCall>& calls, size_t from) {
    return std::vector<LoggedCall>(calls.begin() + std::min(from, calls.size()), calls.end());
  }
};

TEST_F(Flips, TogglingFlipSwitchesEverythingAfterThePresentInItsOrder) {
  const double flipped = toggle(true, {5});

  // The code's lines, then all lines low again.
  std::vector<LoggedCall> codes = log(kDIO, kCodes);
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].values, (std::vector<double>{1, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(codes[1].values, std::vector<double>(8, 0));
  EXPECT_GE(codes[0].time, flipped);
  std::vector<double> code_times = doubles(ok(2, {D(42), D(2)}).out(0));
  ASSERT_EQ(code_times.size(), 1u);
  EXPECT_GE(code_times[0] / 1000.0, flipped);

  // A registered TTL line is both started and queued: it goes to its idle
  // level as the previous flip's line, then on as this flip's.
  std::vector<LoggedCall> ttl = log(kDIO, kTtl);
  ASSERT_EQ(ttl.size(), 2u);
  EXPECT_EQ(ttl[0].values, std::vector<double>{0});
  EXPECT_EQ(ttl[1].values, std::vector<double>{1});
  EXPECT_GE(ttl[0].time, codes.back().time) << "after the codes";

  // The output likewise: stopped with the previous flip's line, triggered
  // with this flip's.
  std::vector<LoggedCall> output = log(kAO, kOutput);
  ASSERT_EQ(output.size(), 2u);
  EXPECT_EQ(output[0].kind, StopWithValue);
  EXPECT_EQ(output[1].kind, Trigger);
  EXPECT_GE(output[0].time, codes.back().time);
  EXPECT_LE(output[0].time, ttl[0].time);
  EXPECT_GE(output[1].time, ttl[0].time);
  EXPECT_LE(output[1].time, ttl[1].time);

  // The timed pulse counts its on and off times from the flip.
  std::vector<LoggedCall> timed = log(kDIO, kTimed);
  for (int waited = 0; timed.size() < 2 && waited < 30000; waited += 10) {
    Sleep(10);
    timed = log(kDIO, kTimed);
  }
  ASSERT_EQ(timed.size(), 2u);
  EXPECT_EQ(timed[0].values, std::vector<double>{1});
  EXPECT_EQ(timed[1].values, std::vector<double>{0});
  EXPECT_GE(timed[0].time - flipped, 0.009);
  EXPECT_GE(timed[1].time - flipped, 0.019);
}

TEST_F(Flips, EndingThePreviousFlipIsOptional) {
  toggle(true, {});
  const size_t ttl_before = log(kDIO, kTtl).size(), output_before = log(kAO, kOutput).size();
  // Kept: the line stays on and the output runs.
  toggle(false, {}, 0);
  EXPECT_EQ(log(kDIO, kTtl).size(), ttl_before);
  EXPECT_EQ(log(kAO, kOutput).size(), output_before);
  // Ended at the next flip: the line goes idle, the output stops.
  toggle(false, {});
  std::vector<LoggedCall> ttl = after(log(kDIO, kTtl), ttl_before);
  std::vector<LoggedCall> output = after(log(kAO, kOutput), output_before);
  ASSERT_EQ(ttl.size(), 1u);
  EXPECT_EQ(ttl[0].values, std::vector<double>{0});
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(output[0].kind, StopWithValue);
  // The queues were emptied: a further flip starts nothing.
  toggle(false, {});
  EXPECT_EQ(after(log(kDIO, kTtl), ttl_before).size(), 1u);
}

TEST_F(Flips, PresentsAndTheirClockAndTheTrialsEnd) {
  double last = 0;
  for (double flags : {1.0, 2.0, 3.0, 0.0}) {
    const double t = scalar(ok(1, {D(9), D(1), D(flags)}).out(0));
    EXPECT_GE(t, last) << flags;
    last = t;
  }
  EXPECT_GE(scalar(ok(1, {D(9), D(2)}).out(0)), last);
  // Code 3 records its codes and joins the workers: the started line goes
  // idle and the timed pulse has ended by the time it returns.
  toggle(false, {});
  ok(0, {D(9), D(3), D({7, 8})});
  EXPECT_EQ(doubles(ok(2, {D(42), D(2)}).out(1)), (std::vector<double>{7, 8}));
  std::vector<LoggedCall> timed = log(kDIO, kTimed);
  ASSERT_EQ(timed.size(), 2u);
  EXPECT_EQ(log(kDIO, kTtl).back().values, std::vector<double>{0});
  // Unknown codes do nothing.
  ok(0, {D(9), D(5)});
}

}  // namespace
