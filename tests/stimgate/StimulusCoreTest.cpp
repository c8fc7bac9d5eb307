// The gateway's stimulus side linked into this program, for what only the
// core shows: flips paced against a scripted raster, the presentation-off
// switch, touches pumped by the flip, and the sounds of the toggling flip.
#include "ChildRun.h"
#include "CountingSound.h"
#include "Gateway.h"
#include "MexHost.h"
#include "PictorHolder.h"
#include "StimulusHandlers.h"
#include "TouchSlots.h"

#include "Drawable.h"
#include "SoundEx.h"
#include "pictor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace mexhost;

namespace {

// A raster that moves one step per poll: frames of 100 polls, the first 10
// in the vertical blank (line 0), then lines 1 to 90. Flips are therefore
// counted exactly in frames, whatever the machine's load.
class ScriptedScreen : public Drawable {
public:
  using Drawable::Drawable;
  static constexpr uint64_t kFrame = 100, kBlank = 10;

  HRESULT rasterstatus(D3DRASTER_STATUS* status) override {
    if (!device()) return D3DERR_INVALIDCALL;
    const uint64_t phase = polls_++ % kFrame;
    status->InVBlank = phase < kBlank;
    status->ScanLine = status->InVBlank ? 0 : UINT(phase - kBlank + 1);
    return D3D_OK;
  }
  // The poll each present followed.
  std::vector<uint64_t> presents;

protected:
  HRESULT presentframe() override {
    presents.push_back(polls_ - 1);
    return Drawable::presentframe();
  }

private:
  uint64_t polls_ = 0;
};

std::unique_ptr<Drawable> MakeScripted(IDirect3D9* d3d) { return std::make_unique<ScriptedScreen>(d3d); }

class StimulusCore : public ::testing::Test {
protected:
  StimulusCore() : module(&stimgate::enter) {}
  ~StimulusCore() override {
    pictor::SetScreenMaker(nullptr);
    stimgate::pictor_holder().presentation_off(false);
    stimgate::pictor_holder().destroy();
  }

  CallResult ok(int nlhs, std::initializer_list<Array> args) {
    CallResult r = module.call(nlhs, args);
    EXPECT_TRUE(r.ok()) << r.error_text() << r.escaped;
    return r;
  }
  void open_scripted_subject() {
    pictor::SetScreenMaker(&MakeScripted);
    ok(0, {D(1), D(1), D(0), D({0, 0, 0}), D({0, 0, 160, 120}), L(true)});
  }
  ScriptedScreen& subject() { return dynamic_cast<ScriptedScreen&>(*pictor::SubjectScreen()); }
  uint64_t add_sound(CountingSound::Counts* counts) {
    return stimgate::pictor_holder().engine().AddSound(new CountingSound(kAudioSound, counts));
  }
  std::vector<double> recorded_codes() { return doubles(ok(2, {D(42), D(2)}).out(1)); }

  MexModule module;
  CountingSound::Counts a, b;
};

TEST_F(StimulusCore, TimedFlipsPresentBeforeTheThresholdOnceAFrame) {
  open_scripted_subject();
  ScriptedScreen& s = subject();
  // Measured on the script: line 1 ends the blank wait, so lines 2 to 90
  // are seen, and the threshold is trunc(88 * 0.9 + 2.5).
  ASSERT_EQ(s.scanlinemin, 2u);
  ASSERT_EQ(s.scanlinemax, 90u);
  ASSERT_EQ(s.threshold, 81u);
  for (int k = 0; k < 5; ++k) ok(1, {D(9), D(1), D(1)});
  ASSERT_EQ(s.presents.size(), 5u);
  for (size_t k = 1; k < s.presents.size(); ++k) {
    // The wait for the blank's end leaves the raster at line 1: the next
    // flip presents at line 2 of the very next frame.
    EXPECT_EQ(s.presents[k] / ScriptedScreen::kFrame, s.presents[k - 1] / ScriptedScreen::kFrame + 1) << k;
    EXPECT_EQ(s.presents[k] % ScriptedScreen::kFrame, ScriptedScreen::kBlank + 1) << k;
  }
  // Right after a flip the raster is just out of the blank.
  CallResult raster = ok(2, {D(1), D(206), D(1)});
  EXPECT_FALSE(mxIsLogicalScalarTrue(raster.out(0)));
  EXPECT_EQ(scalar(raster.out(1)), 2.0);

  // Threshold 0: the present waits for the blank itself.
  s.threshold = 0;
  s.presents.clear();
  for (int k = 0; k < 3; ++k) ok(1, {D(9), D(4), L(true), Empty()});
  ASSERT_EQ(s.presents.size(), 3u);
  for (uint64_t p : s.presents) EXPECT_EQ(p % ScriptedScreen::kFrame, 0u);
  EXPECT_EQ(s.presents[2] - s.presents[1], ScriptedScreen::kFrame);

  // Without the flip flag, or with flags for the control screen only, the
  // subject screen is not presented; the clock still comes back.
  s.presents.clear();
  ok(1, {D(9), D(4), L(false), Empty()});
  CallResult t = ok(1, {D(9), D(1), D(2)});
  EXPECT_TRUE(mxIsDouble(t.out(0)));
  EXPECT_TRUE(s.presents.empty());
}

TEST_F(StimulusCore, WithPresentationOffEveryFlipOnlyTellsTheTime) {
  open_scripted_subject();
  ok(0, {D(42), D(101), U64(0)});
  const uint64_t id = add_sound(&a);
  stimgate::pictor_holder().engine().ActivateSound(id, true);
  stimgate::pictor_holder().presentation_off(true);
  double last = 0;
  for (double code : {1.0, 2.0, 3.0, 4.0, 99.0}) {
    CallResult r = ok(1, {D(9), D(code), D(1), D({7}), L(true)});
    ASSERT_TRUE(r.out(0)) << code;
    EXPECT_GE(scalar(r.out(0)), last) << code;
    last = scalar(r.out(0));
  }
  EXPECT_TRUE(subject().presents.empty());
  EXPECT_TRUE(recorded_codes().empty());
  EXPECT_EQ(a.plays, 0);
  EXPECT_EQ(a.stops, 0);
  // A new engine switches presentation on again.
  stimgate::pictor_holder().recreate();
  EXPECT_FALSE(stimgate::pictor_holder().presentation_off());
}

TEST_F(StimulusCore, ToggledSoundsPlayAtOneFlipAndStopAtTheNext) {
  ok(0, {D(42), D(101), U64(0)});
  const uint64_t first = add_sound(&a);
  add_sound(&b);
  stimgate::pictor_holder().engine().ActivateSound(first, true);

  ok(1, {D(9), D(4), L(false), D({5, 6})});
  EXPECT_EQ(a.starts, 1) << "the activated sound starts";
  EXPECT_EQ(b.starts, 0) << "an inactive one does not";
  EXPECT_FALSE(stimgate::pictor_holder().engine().FindSound(first)->isactive()) << "deactivated after the flip";
  EXPECT_EQ(recorded_codes(), (std::vector<double>{5, 6}));

  // Ending the previous flip is asked not to: it keeps playing.
  ok(1, {D(9), D(4), L(false), Empty(), L(false)});
  EXPECT_EQ(a.stops, 0);
  // At the next ordinary flip the sound, still inactive, stops.
  ok(1, {D(9), D(4), L(false), Empty()});
  EXPECT_EQ(a.stops, 1);
  EXPECT_FALSE(stimgate::pictor_holder().engine().FindSound(first)->isplaying());

  // Code 3 stops every collective sound and ends the trial's workers.
  stimgate::pictor_holder().engine().ActivateSound(first, true);
  ok(1, {D(9), D(4), L(false), Empty()});
  EXPECT_EQ(a.starts, 2);
  ok(0, {D(9), D(3), D({8})});
  EXPECT_FALSE(stimgate::pictor_holder().engine().FindSound(first)->isplaying());
  EXPECT_EQ(recorded_codes(), (std::vector<double>{5, 6, 8}));
}

// The flip's half-frame wait and code 209 dispatch the screens' messages,
// so touches arrive while a script flips. The handlers are called directly
// here: the test host dispatches pending messages before every call.
void call(stimgate::Handler handler, std::initializer_list<Array> args) {
  std::vector<const mxArray*> raw;
  for (const Array& a : args) raw.push_back(a.get());
  mxArray* out[2] = {nullptr, nullptr};
  handler(1, out, int(raw.size()), raw.data());
  for (mxArray* o : out)
    if (o) mxDestroyArray(o);
}

TEST_F(StimulusCore, FlipAndPumpDispatchTouchesOfTheWindowAsked) {
  ok(0, {D(1), D(1), D(0), D({0, 0, 0}), D({0, 0, 320, 240}), L(true)});
  ok(0, {D(1), D(101), D(0), D({0, 0, 0}), D({400, 0, 560, 120})});
  stimgate::TouchSlots& slots = stimgate::touch_slots();
  slots.reset(10);
  HWND subject = pictor::SubjectScreen()->window, control = pictor::ControlScreen()->window;
  auto pointer_down = [](HWND w, int id, int x, int y) {
    PostMessageW(w, WM_POINTERDOWN, WPARAM(id), MAKELPARAM(x, y));
  };

  // Waiting on the subject window does not dispatch the control window's.
  pointer_down(control, 5, 11, 12);
  call(&stimgate::flip, {D(1), D(3), L(true), L(false)});
  EXPECT_EQ(slots.x(0), 0x7FFFFFFF);
  call(&stimgate::flip, {D(1), D(3), L(true), L(true)});
  EXPECT_EQ(slots.x(0), 11);
  EXPECT_EQ(slots.y(0), 12);

  // No wait asked: nothing dispatched until code 209.
  pointer_down(subject, 6, 21, 22);
  call(&stimgate::flip, {D(1), D(3)});
  EXPECT_EQ(slots.x(1), 0x7FFFFFFF);
  call(&stimgate::screens, {D(209), L(false)});
  EXPECT_EQ(slots.x(1), 21);
  EXPECT_EQ(slots.y(1), 22);
  slots.reset(10);
}

// The module's exit hook with a looping sound playing, screens open and
// graphics registered: the teardown stops the sound's thread and closes
// everything. In a child process with a time limit, where the hook is the
// process's first.

TEST_F(StimulusCore, ExitHookEndsALoopingSound) {
  if (!childrun::in_child()) GTEST_SKIP() << "runs in a child process of StimulusCoreIsolated";
  ok(0, {D(1), D(1), D(0), D({0, 0, 0}), D({0, 0, 160, 120}), L(true)});
  ok(1, {D(2), D(5), D({255, 0, 0}), D({10, 10}), D(1)});
  std::vector<float> samples(2 * 4410, 0.1f);
  const double id = scalar(ok(1, {D(2), D(10), Numeric(mxSINGLE_CLASS, 2, 4410, samples.data()), D(44100)}).out(0));
  auto* sound = dynamic_cast<SoundEx*>(stimgate::pictor_holder().engine().FindSound(uint64_t(id)));
  ASSERT_NE(sound, nullptr);
  sound->looping(true);
  ok(0, {D(4), D(2), D(id), L(true)});
  ok(0, {D(10), D(id), L(true)});
  Sleep(300);  // longer than the sound: it is looping by now
  EXPECT_TRUE(sound->isplaying());
  module.unload();
  EXPECT_EQ(stimgate::pictor_holder().existing(), nullptr);
  EXPECT_EQ(pictor::SubjectScreen(), nullptr);
}

TEST(StimulusCoreIsolated, ExitHookFinishesInTime) {
  EXPECT_EQ(childrun::run_tests("StimulusCore.ExitHookEndsALoopingSound", 240000), 0);
}

}  // namespace
