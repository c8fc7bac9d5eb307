// The NI plug-in as a script meets it through the gateway, over the
// simulated driver on its real clock: the adaptor listed, input, output and
// digital tasks created, run, read and deleted; and letting go of the
// tasks, the manager or the module while the driver's callbacks run. Every
// case runs in a child process, in a folder with the module, acqcore, acqni
// and the driver, under a time limit.
#include "ChildFolder.h"
#include "ChildRun.h"
#include "GatewaySession.h"
#include "NiLayout.h"
#include "Eventually.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace mexhost;
using namespace gatewayfake;

namespace {

// Collects the text of every cell in element order; a null array gives an empty list because the
// loop tests `cells` before reading its size.
std::vector<std::string> TextColumn(const mxArray* cells) {
  std::vector<std::string> out;
  for (size_t k = 0; cells && k < mxGetNumberOfElements(cells); ++k) {
    out.push_back(text(mxGetCell(cells, k)));
  }
  return out;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Each script call is a single `module.call` with an argument list; these helpers build the usual
// lists so a case reads as a sequence of calls.
class NiScript : public GatewaySession {
 protected:
  void SetUp() override {
    if (!childrun::in_child()) GTEST_SKIP() << "runs in a child process of NiGatewayIsolated";
  }
  void TearDown() override { module.unload(); }

  // `parts` owns the arrays while `args` holds only their raw pointers, so `parts` must stay alive
  // until the call returns. The extra arguments follow the fixed five: index, code, adaptor,
  // device and task number. A failed call is recorded without stopping the case, and its result is
  // still returned.
  CallResult task(int nlhs, double index, double code, uint64_t number, std::vector<Array> more = {}) {
    std::vector<Array> parts;
    parts.push_back(D(index));
    parts.push_back(D(code));
    parts.push_back(S("nidaq"));
    parts.push_back(S("Dev1"));
    parts.push_back(U64(number));
    for (Array& a : more) parts.push_back(std::move(a));
    std::vector<const mxArray*> args;
    for (Array& a : parts) args.push_back(a.get());
    CallResult r = module.call(nlhs, args);
    EXPECT_TRUE(r.ok()) << index << "/" << code << ": " << r.error_text();
    return r;
  }
  // The three wrappers differ only in the first number: 22, 23 or 24. The lookup failures at the
  // end of the cases show 22 and 23 naming the AI and AO tasks.
  CallResult ai(int nlhs, double code, uint64_t number, std::vector<Array> more = {}) {
    return task(nlhs, 22, code, number, std::move(more));
  }
  CallResult ao(int nlhs, double code, uint64_t number, std::vector<Array> more = {}) {
    return task(nlhs, 23, code, number, std::move(more));
  }
  CallResult dio(int nlhs, double code, uint64_t number, std::vector<Array> more = {}) {
    return task(nlhs, 24, code, number, std::move(more));
  }
  static std::vector<Array> One(Array a) {
    std::vector<Array> v;
    v.push_back(std::move(a));
    return v;
  }
  // This is true only when code 4 returns a logical scalar holding true; any other reply counts as
  // not running.
  bool running(double index, uint64_t number) {
    return mxIsLogicalScalarTrue(task(1, index, 4, number).out(0));
  }
  // Index 27 returns a struct array, and the `Type` field of each element is read in order.
  std::vector<std::string> events(double subsystem, uint64_t number) {
    CallResult r = ok(1, {D(27), S("nidaq"), S("Dev1"), D(subsystem), U64(number)});
    std::vector<std::string> names;
    for (size_t k = 0; k < mxGetNumberOfElements(r.out(0)); ++k) {
      names.push_back(text(mxGetField(r.out(0), k, "Type")));
    }
    return names;
  }
  void destroy(double subsystem, uint64_t number) {
    ok(0, {D(21), D(2), S("nidaq"), S("Dev1"), D(subsystem), U64(number)});
  }
};

const std::vector<std::string> kStartTriggerStop{"Start", "Trigger", "Stop"};

TEST_F(NiScript, TasksAreCreatedRunReadAndDeleted) {
  EXPECT_TRUE(Contains(TextColumn(ok(1, {D(20), D(1)}).out(0)), "nidaq"));
  const CallResult boards = ok(1, {D(20), D(2), S("nidaq")});
  EXPECT_TRUE(Contains(TextColumn(mxGetField(boards.out(0), 0, "InstalledBoardIds")), "Dev1"));

  // Input: ai0 (square) and ai1 (ramp), 500 samples.
  create(kAI, 1);
  // Two channels, 0 and 1, are listed with the limits -10 and 10. Element 0 of the matrix is the
  // first channel id.
  ai(0, 6, 1, One(Matrix(2, 3, {0, 1, -10, -10, 10, 10})));
  set(kAI, 1, "SamplesPerTrigger", D(500));
  ai(0, 1, 1);
  // The 500-sample acquisition is finite, so it is read only after it has stopped.
  ASSERT_TRUE(WaitFor([&] { return !running(22, 1); }));
  const CallResult read = ai(1, 101, 1);
  const mxArray* data = read.out(0);
  ASSERT_EQ(mxGetM(data), 2u);
  ASSERT_EQ(mxGetN(data), 500u);
  // The data is 2x500 and column-major, so element 1 is channel 1 at sample 0 (-5). Element
  // 2*499+1 is channel 1 at sample 499: 499/100 - 5 = -0.01.
  EXPECT_EQ(mxGetPr(data)[0], -1.0);
  EXPECT_DOUBLE_EQ(mxGetPr(data)[1], -5.0);
  EXPECT_EQ(mxGetPr(data)[2 * 499 + 1], 499.0 / 100.0 - 5.0);
  EXPECT_EQ(events(kAI, 1), kStartTriggerStop);

  // Output: 100 samples on ao0, then a single value read back on ai8.
  create(kAO, 1);
  ao(0, 6, 1, One(Matrix(1, 3, {0, -10, 10})));
  std::vector<double> wave(100, 0.5);
  ao(0, 101, 1, One(Matrix(1, wave.size(), wave)));
  ao(0, 1, 1);
  ASSERT_TRUE(WaitFor([&] { return !running(23, 1); }));
  // After the run, code 7 reports 100, one for each queued sample.
  EXPECT_EQ(scalar(ao(1, 7, 1).out(0)), 100);
  EXPECT_EQ(events(kAO, 1), kStartTriggerStop);
  // Code 102 puts a single value on ao0. An input task on channel 8 then reads the same 0.75 back
  // with its own code 102.
  ao(0, 102, 1, One(D(0.75)));
  create(kAI, 2);
  ai(0, 6, 2, One(Matrix(1, 3, {8, -10, 10})));
  EXPECT_EQ(doubles(ai(1, 102, 2).out(0)), std::vector<double>{0.75});

  // Digital: port0 lines 0-2 written, read back on port1.
  create(kDIO, 1);
  create(kDIO, 2);
  dio(0, 6, 1, One(Matrix(3, 3, {0, 0, 0, 0, 1, 2, 2, 2, 2})));
  dio(0, 6, 2, One(Matrix(3, 3, {1, 1, 1, 0, 1, 2, 1, 1, 1})));
  dio(0, 101, 1, One(D({1, 0, 1})));
  const CallResult levels = dio(1, 102, 2);
  const mxArray* lines = levels.out(0);
  ASSERT_TRUE(mxIsLogical(lines));
  ASSERT_EQ(mxGetNumberOfElements(lines), 3u);
  // The logical values are widened to int so they compare against the list {1, 0, 1}.
  EXPECT_EQ(std::vector<int>(mxGetLogicals(lines), mxGetLogicals(lines) + 3), (std::vector<int>{1, 0, 1}));

  // Once a task is deleted, looking it up again fails with the message that names the device and
  // task.
  for (double subsystem : {kAI, kAO, kDIO}) destroy(subsystem, 1);
  destroy(kAI, 2);
  destroy(kDIO, 2);
  EXPECT_EQ(fails(1, {D(23), D(7), S("nidaq"), S("Dev1"), U64(1)}), "Failure to find the requested AO task: Dev1 Task1");
}

// A continuous input (its callback every 15 ms) and an endless output run on
// at the end of each case.
class NiRunning : public NiScript {
 protected:
  // A skipped parent returns here so that it creates no tasks. Otherwise both tasks are started,
  // and the wait for a nonzero code 8 makes sure the driver's callbacks are already running when
  // the case body begins.
  void SetUp() override {
    NiScript::SetUp();
    if (IsSkipped()) return;
    create(kAI, 1);
    ai(0, 6, 1, One(Matrix(2, 3, {0, 1, -10, -10, 10, 10})));
    set(kAI, 1, "SampleRate", D(20000));
    set(kAI, 1, "SamplesPerTrigger", D(INFINITY));
    create(kAO, 1);
    ao(0, 6, 1, One(Matrix(1, 3, {0, -10, 10})));
    set(kAO, 1, "RepeatOutput", D(INFINITY));
    ao(0, 101, 1, One(D({0.1, 0.2, 0.3, 0.4})));
    ai(0, 1, 1);
    ao(0, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return scalar(ai(1, 8, 1).out(0)) > 0; }));
  }
};

TEST_F(NiRunning, DeletingTheTasks) {
  destroy(kAI, 1);
  destroy(kAO, 1);
  EXPECT_EQ(fails(1, {D(22), D(7), S("nidaq"), S("Dev1"), U64(1)}), "Failure to find the requested AI task: Dev1 Task1");
}

// `D(20), D(4)` replaces the manager while the tasks run. The old tasks can no longer be found,
// yet the adaptor is still listed.
TEST_F(NiRunning, ReplacingTheManager) {
  ok(0, {D(20), D(4)});
  EXPECT_EQ(fails(1, {D(23), D(7), S("nidaq"), S("Dev1"), U64(1)}), "Failure to find the requested AO task: Dev1 Task1");
  EXPECT_TRUE(Contains(TextColumn(ok(1, {D(20), D(1)}).out(0)), "nidaq"));
}

// The module is unloaded with both tasks still running; `TearDown` then unloads it a second time.
TEST_F(NiRunning, UnloadingTheModule) {
  module.unload();
  EXPECT_FALSE(module.loaded());
}

// In the parent, this copies the module and its libraries into one folder and writes the standard
// boards next to them. It then runs each case in a child process with a 240000 ms limit; a nonzero
// exit fails that case.
TEST(NiGatewayIsolated, EachCaseFinishesInTime) {
  if (childrun::in_child()) GTEST_SKIP() << "starts the children";
  childrun::ChildFolder folder(L"ni-gateway", {module_name(), L"acqcore_x64.dll", L"libmx.dll", L"libmex.dll",
                                               L"acqni_x64.dll", L"nicaiu\\nicaiu.dll"});
  WriteNiSidecar(folder.folder(), NiBoards::Standard(false));
  for (const char* name : {"NiScript.TasksAreCreatedRunReadAndDeleted", "NiRunning.DeletingTheTasks",
                           "NiRunning.ReplacingTheManager", "NiRunning.UnloadingTheModule"})
    EXPECT_EQ(folder.run_tests(name, 240000), 0) << name;
}

}  // namespace
