// The sound adaptors end to end, as a script meets them through the
// gateway: both adaptors' boards, winsound input and output tasks on Wine's
// MME devices, a wasapi capture task on a fake endpoint, calls hammered
// while capture runs, and letting go of tasks, the manager or the module
// while streams and capture threads run. Cases with a fake endpoint or a
// running stream at the end run in child processes with a time limit.
#include "ChildRun.h"
#include "FakeAudioEndpoint.h"
#include "GatewaySession.h"
#include "Eventually.h"

#include <windows.h>
#include <mmsystem.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using namespace mexhost;
using namespace gatewayfake;

namespace {

class SoundSession : public GatewaySession {
 protected:
  void TearDown() override { module.unload(); }

  bool running(const char* adaptor, double subsystem) {
    return mxIsLogicalScalarTrue(ok(1, {D(subsystem == kAI ? 22 : 23), D(4), S(adaptor), S("0"), U64(1)}).out(0));
  }
  void property(const char* adaptor, double subsystem, const char* name, Array value) {
    std::vector<const mxArray*> args;
    Array parts[] = {D(25), S(adaptor), S("0"), D(subsystem), U64(1), S(name)};
    for (Array& a : parts) args.push_back(a.get());
    args.push_back(value.get());
    CallResult r = module.call(0, args);
    ASSERT_TRUE(r.ok()) << name << ": " << r.error_text();
  }
  std::vector<std::string> events(const char* adaptor, double subsystem) {
    CallResult r = ok(1, {D(27), S(adaptor), S("0"), D(subsystem), U64(1)});
    std::vector<std::string> names;
    for (size_t k = 0; k < mxGetNumberOfElements(r.out(0)); ++k)
      names.push_back(text(mxGetField(r.out(0), k, "Type")));
    return names;
  }
  // Every value getdata gives now, column after column.
  std::vector<double> getdata(const char* adaptor) {
    return doubles(ok(1, {D(22), D(101), S(adaptor), S("0"), U64(1)}).out(0));
  }
};

TEST_F(SoundSession, BothAdaptorsListTheirBoards) {
  CallResult winsound = ok(1, {D(20), D(2), S("winsound")});
  EXPECT_EQ(text(mxGetField(winsound.out(0), 0, "AdaptorName")), "winsound");
  const mxArray* ids = mxGetField(winsound.out(0), 0, "InstalledBoardIds");
  ASSERT_TRUE(ids && mxIsCell(ids));
  EXPECT_EQ(mxGetM(ids), 1u);
  CallResult wasapi = ok(1, {D(20), D(2), S("wasapi")});
  EXPECT_EQ(text(mxGetField(wasapi.out(0), 0, "AdaptorName")), "wasapi");
  EXPECT_EQ(text(mxGetCell(mxGetField(wasapi.out(0), 0, "BoardNames"), 0)), "In: default");
}

TEST_F(SoundSession, WinsoundInputAndOutputTasksRunAndAreRead) {
  ok(0, {D(21), D(1), S("winsound"), S("0"), D(kAI), U64(1)});
  ok(0, {D(22), D(6), S("winsound"), S("0"), U64(1), Matrix(2, 3, {1, 2, -1, -1, 1, 1})});
  property("winsound", kAI, "SamplesPerTrigger", D(400));
  ok(0, {D(22), D(1), S("winsound"), S("0"), U64(1)});
  ASSERT_TRUE(WaitFor([&] { return !running("winsound", kAI); }));
  EXPECT_EQ(getdata("winsound").size(), 800u);
  EXPECT_EQ(events("winsound", kAI), (std::vector<std::string>{"Start", "Trigger", "Stop"}));
  ok(0, {D(21), D(2), S("winsound"), S("0"), D(kAI), U64(1)});

  ok(0, {D(21), D(1), S("winsound"), S("0"), D(kAO), U64(1)});
  ok(0, {D(23), D(6), S("winsound"), S("0"), U64(1), Matrix(1, 3, {1, -1, 1})});
  ok(0, {D(23), D(101), S("winsound"), S("0"), U64(1), D({0.1, 0.2, 0.3, 0.4})});
  ok(0, {D(23), D(1), S("winsound"), S("0"), U64(1)});
  ASSERT_TRUE(WaitFor([&] { return !running("winsound", kAO); }));
  EXPECT_EQ(scalar(ok(1, {D(23), D(7), S("winsound"), S("0"), U64(1)}).out(0)), 4);
  EXPECT_EQ(events("winsound", kAO), (std::vector<std::string>{"Start", "Trigger", "Stop"}));
  ok(0, {D(21), D(2), S("winsound"), S("0"), D(kAO), U64(1)});
}

// Channel 1 counts frames, as 16-bit values that wrap.
void Ramp(uint64_t first, UINT32 frames, const WAVEFORMATEX&, uint8_t* bytes) {
  for (UINT32 f = 0; f < frames; ++f) {
    const int16_t v = int16_t((first + f) % 32768);
    std::memcpy(bytes + 2 * f, &v, 2);
  }
}

// A wasapi task on a fake endpoint that a script creates.
class CaptureSession : public SoundSession {
 protected:
  std::unique_ptr<FakeAudioEndpoints> fake;

  void SetUp() override {
    if (!childrun::in_child()) GTEST_SKIP() << "runs in a child process of SoundSessionsIsolated";
    // Wine's MME layer lists its devices once per process, through the
    // device enumerator: it lists the real ones before the fake stands in,
    // which offers it none of the interfaces it needs.
    waveInGetNumDevs();
    waveOutGetNumDevs();
    FakeEndpoint mic;
    mic.id = L"{0.0.1.00000000}.{session-mic}";
    mic.name = L"Session Mic";
    mic.flow = eCapture;
    mic.accepted = {{1, 1, 16, 48000}};
    mic.generator = Ramp;
    mic.generatedFrames = 480;
    mic.packetsPerEvent = 2;
    fake = std::make_unique<FakeAudioEndpoints>(std::vector<FakeEndpoint>{mic});
    ASSERT_TRUE(fake->registered());
    ok(0, {D(21), D(1), S("wasapi"), S("0"), D(kAI), U64(1)});
    ok(0, {D(22), D(6), S("wasapi"), S("0"), U64(1), Matrix(1, 3, {1, -1, 1})});
    property("wasapi", kAI, "SamplesPerTrigger", D(INFINITY));
  }
  void TearDown() override {
    module.unload();  // the capture threads end before the fake goes
    fake.reset();
  }
  void start() { ok(0, {D(22), D(1), S("wasapi"), S("0"), U64(1)}); }
  void stop() { ok(0, {D(22), D(2), S("wasapi"), S("0"), U64(1)}); }
};

// Frames between two ramp values, modulo the ramp's wrap.
double Step(double from, double to) {
  return std::fmod(std::round(to * 32768) - std::round(from * 32768) + 32768, 32768);
}

// A trigger while logging starts the stretch afresh, so reads may skip
// frames between calls; within a read the frames follow one another, and
// no frame comes twice.
TEST_F(CaptureSession, HammeringCallsDuringCaptureLosesNoSample) {
  start();
  double last = NAN;  // the last frame read in this run
  size_t read = 0;
  for (int i = 0; i < 300; ++i) {
    ok(1, {D(26), S("wasapi"), S("0"), D(kAI), U64(1), S("TriggersExecuted")});
    ok(1, {D(27), S("wasapi"), S("0"), D(kAI), U64(1)});
    ok(1, {D(22), D(7), S("wasapi"), S("0"), U64(1)});
    if (i % 10 == 9) ok(0, {D(22), D(3), S("wasapi"), S("0"), U64(1)});
    bool first = true;
    for (double v : getdata("wasapi")) {
      if (std::isnan(v)) continue;
      if (!std::isnan(last)) {
        const double step = Step(last, v);
        if (first)
          ASSERT_TRUE(step >= 1 && step < 16384) << "a frame came twice or out of order, read " << read;
        else
          ASSERT_EQ(step, 1) << "a frame was lost inside a read, read " << read;
      }
      first = false;
      last = v;
      ++read;
    }
    if (i % 50 == 49) {
      stop();
      start();
      last = NAN;
    }
  }
  stop();
  EXPECT_GT(read, 0u);
}

TEST_F(CaptureSession, ReadingInOrderGivesEveryFrameOnce) {
  start();
  std::vector<double> all;
  while (all.size() < 20000) {
    std::vector<double> part = getdata("wasapi");
    all.insert(all.end(), part.begin(), part.end());
    Sleep(1);
  }
  stop();
  for (size_t k = 1; k < all.size(); ++k) ASSERT_EQ(Step(all[k - 1], all[k]), 1) << k;
}

TEST_F(CaptureSession, DeletingTheTaskWhileCapturing) {
  start();
  ASSERT_TRUE(WaitFor([&] { return !getdata("wasapi").empty(); }));
  ok(0, {D(21), D(2), S("wasapi"), S("0"), D(kAI), U64(1)});
  EXPECT_EQ(fails(1, {D(22), D(7), S("wasapi"), S("0"), U64(1)}), "Failure to find the requested AI task: 0 Task1");
}

TEST_F(CaptureSession, ReplacingTheManagerWhileCapturing) {
  start();
  ok(0, {D(20), D(4)});
  EXPECT_EQ(fails(1, {D(22), D(7), S("wasapi"), S("0"), U64(1)}), "Failure to find the requested AI task: 0 Task1");
}

TEST_F(CaptureSession, UnloadingWhileCapturing) {
  start();
  module.unload();
  EXPECT_FALSE(module.loaded());
}

// Winsound streams that run on at the end.
class StreamSession : public SoundSession {
 protected:
  void SetUp() override {
    if (!childrun::in_child()) GTEST_SKIP() << "runs in a child process of SoundSessionsIsolated";
    ok(0, {D(21), D(1), S("winsound"), S("0"), D(kAI), U64(1)});
    ok(0, {D(22), D(6), S("winsound"), S("0"), U64(1), Matrix(1, 3, {1, -1, 1})});
    property("winsound", kAI, "SamplesPerTrigger", D(INFINITY));
    ok(0, {D(21), D(1), S("winsound"), S("0"), D(kAO), U64(1)});
    ok(0, {D(23), D(6), S("winsound"), S("0"), U64(1), Matrix(1, 3, {1, -1, 1})});
    property("winsound", kAO, "RepeatOutput", D(INFINITY));
    ok(0, {D(23), D(101), S("winsound"), S("0"), U64(1), D({0.1, 0.2, 0.3, 0.4})});
    ok(0, {D(22), D(1), S("winsound"), S("0"), U64(1)});
    ok(0, {D(23), D(1), S("winsound"), S("0"), U64(1)});
    ASSERT_TRUE(WaitFor([&] { return !getdata("winsound").empty(); }));
  }
};

TEST_F(StreamSession, DeletingTheTasks) {
  ok(0, {D(21), D(2), S("winsound"), S("0"), D(kAI), U64(1)});
  ok(0, {D(21), D(2), S("winsound"), S("0"), D(kAO), U64(1)});
  EXPECT_EQ(fails(1, {D(23), D(7), S("winsound"), S("0"), U64(1)}), "Failure to find the requested AO task: 0 Task1");
}

TEST_F(StreamSession, ReplacingTheManager) {
  ok(0, {D(20), D(4)});
  EXPECT_EQ(fails(1, {D(22), D(7), S("winsound"), S("0"), U64(1)}), "Failure to find the requested AI task: 0 Task1");
}

TEST_F(StreamSession, UnloadingTheModule) {
  module.unload();
  EXPECT_FALSE(module.loaded());
}

TEST(SoundSessionsIsolated, EachCaseFinishesInTime) {
  for (const char* name :
       {"CaptureSession.HammeringCallsDuringCaptureLosesNoSample", "CaptureSession.ReadingInOrderGivesEveryFrameOnce",
        "CaptureSession.DeletingTheTaskWhileCapturing", "CaptureSession.ReplacingTheManagerWhileCapturing",
        "CaptureSession.UnloadingWhileCapturing", "StreamSession.DeletingTheTasks", "StreamSession.ReplacingTheManager",
        "StreamSession.UnloadingTheModule"})
    EXPECT_EQ(childrun::run_tests(name, 240000), 0) << name;
}

}  // namespace
