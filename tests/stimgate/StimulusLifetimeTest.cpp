// Unloading the module in the middle of a session: screens open, graphics
// registered, a sound playing and a reward running. The exit hook must end
// all of it in order; the case runs in a child process with a time limit,
// so that a hang or a crash fails this test instead of the whole run.
#include "ChildRun.h"
#include "StimulusSession.h"

#include <windows.h>

#include <cmath>
#include <vector>

using namespace mexhost;
using namespace gatewayfake;

namespace {

// A window of that class in this process (other test programs may have
// screens open at the same time).
struct WindowSearch {
  const wchar_t* window_class;
  bool found;
};

BOOL CALLBACK match_window(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<WindowSearch*>(p);
  DWORD process = 0;
  GetWindowThreadProcessId(w, &process);
  wchar_t name[64] = {};
  GetClassNameW(w, name, 64);
  if (process == GetCurrentProcessId() && lstrcmpW(name, s->window_class) == 0) s->found = true;
  return !s->found;
}

bool own_window(const wchar_t* window_class) {
  WindowSearch search{window_class, false};
  EnumWindows(&match_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}


class StimulusUnload : public StimulusSession {};

TEST_F(StimulusUnload, UnloadingEndsScreensGraphicsSoundsAndRewards) {
  if (!childrun::in_child()) GTEST_SKIP() << "runs in a child process of StimulusUnloadIsolated";
  open_subject(0, 0, 160, 120);
  open_control(200, 0, 360, 120);
  ok(1, {D(2), D(5), D({255, 0, 0, 0, 255, 0}), D({40, 40}), D(3)});
  ok(1, {D(2), D(9), S("still drawn"), D(1)});
  // Ten seconds of sound, playing.
  std::vector<float> samples(2 * 441000, 0.1f);
  const double sound = scalar(ok(1, {D(2), D(10), Numeric(mxSINGLE_CLASS, 2, 441000, samples.data()), D(44100)}).out(0));
  ok(0, {D(4), D(2), D(sound), L(true)});
  ok(0, {D(10), D(sound), L(true)});
  // A reward far longer than the time limit: 1000 pulses of 1 s.
  create(kDIO, 7);
  channels(kDIO, 7, 1);
  ok(0, {D(40), D(1), S("nidaq"), S("Dev1"), D(kDIO), U64(7), S("Reward")});
  ok(0, {D(43), D(1), D(1000), D(1000), D({std::nan("")}), D(1000), D(1), L(true), L(false)});
  draw();
  ok(1, {D(9), D(1), D(3)});
  ASSERT_TRUE(own_window(L"Pictor Subject Screen"));
  Sleep(50);
  module.unload();
  EXPECT_FALSE(module.loaded());
  EXPECT_FALSE(own_window(L"Pictor Subject Screen"));
  EXPECT_FALSE(own_window(L"Pictor Control Screen"));
}

TEST(StimulusUnloadIsolated, FinishesInTime) {
  EXPECT_EQ(childrun::run_tests("StimulusUnload.UnloadingEndsScreensGraphicsSoundsAndRewards", 240000), 0);
}

}  // namespace
