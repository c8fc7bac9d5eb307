// A script's touch task: an analog-input task on the mouse adaptor's device
// "1" samples the gateway's touch slots, which the subject and control
// windows fill from the pointer messages they receive. Wine has no touch
// input, so the test posts the pointer messages itself; the test host
// dispatches them before each call, as MATLAB's message loop would.
#include "StimulusSession.h"

#include <windows.h>

#include <cwchar>
#include <vector>

using namespace mexhost;
using namespace gatewayfake;

namespace {

constexpr int32_t kFree = 0x7FFFFFFF;

// A screen window of this thread (other test programs have screens of the
// same class open at the same time).
struct WindowSearch {
  const wchar_t* window_class;
  HWND found;
};

BOOL CALLBACK match_class(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<WindowSearch*>(p);
  wchar_t name[64] = {};
  GetClassNameW(w, name, 64);
  if (std::wcscmp(name, s->window_class) != 0) return TRUE;
  s->found = w;
  return FALSE;
}

HWND screen_window(const wchar_t* window_class) {
  WindowSearch search{window_class, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), &match_class, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void pointer(HWND window, UINT message, int id, int x = 0, int y = 0) {
  PostMessageW(window, message, WPARAM(id), MAKELPARAM(x, y));
}

// The int32 matrix of a raw read: (2 x slots) rows, one column per sample.
using Column = std::vector<int32_t>;
std::vector<Column> columns(const mxArray* a) {
  std::vector<Column> out;
  if (!a || !mxIsInt32(a)) return out;
  const int32_t* v = static_cast<const int32_t*>(mxGetData(a));
  const size_t rows = mxGetM(a);
  for (size_t c = 0; c < mxGetN(a); ++c) out.emplace_back(v + c * rows, v + (c + 1) * rows);
  return out;
}

class TouchSession : public StimulusSession {
 protected:
  CallResult task(int nlhs, double code) { return ok(nlhs, {D(22), D(code), S("mouse"), S("1"), U64(1)}); }
  void set_slots(double n) { ok(0, {D(25), S("mouse"), S("1"), D(1), U64(1), S("NumInput"), D(n)}); }
  double slots() { return scalar(ok(1, {D(26), S("mouse"), S("1"), D(1), U64(1), S("NumInput")}).out(0)); }
  Column latest() {
    std::vector<Column> c = columns(task(1, 202).out(0));
    return c.size() == 1 ? c[0] : Column{};
  }
  // Lets the clock sample for a while; each call dispatches the windows'
  // messages first.
  double acquire_at_least(double more) {
    const double target = scalar(task(1, 7).out(0)) + more;
    double acquired = 0;
    for (int k = 0; k < 2000 && (acquired = scalar(task(1, 7).out(0))) < target; ++k) Sleep(5);
    return acquired;
  }
};

TEST_F(TouchSession, PointerMessagesReachTheTouchTaskThroughTheLentSlots) {
  open_subject(0, 0, 160, 120);
  open_control(200, 0, 360, 120);
  const HWND subject = screen_window(L"Pictor Subject Screen"), control = screen_window(L"Pictor Control Screen");
  ASSERT_TRUE(subject && control);
  ok(0, {D(21), D(1), S("mouse"), S("1"), D(1), U64(1)});

  // The gateway lent its 10 slots: the task samples up to 10 of them.
  struct Case {
    double asked, used;
  } cases[] = {{5, 5}, {20, 10}, {0, 1}, {-3, 1}, {3, 3}};
  for (const Case& c : cases) {
    set_slots(c.asked);
    EXPECT_EQ(slots(), c.used) << c.asked;
  }

  // Free slots read raw, then the touches the windows were given.
  EXPECT_EQ(latest(), (Column{kFree, kFree, kFree, kFree, kFree, kFree}));
  pointer(subject, WM_POINTERDOWN, 5, 30, 40);
  pointer(subject, WM_POINTERDOWN, 6, -50, 60);
  const Column two_touches{30, 40, -50, 60, kFree, kFree};
  EXPECT_EQ(latest(), two_touches);

  task(0, 1);
  const double before = acquire_at_least(50);
  pointer(subject, WM_POINTERUP, 5);
  pointer(subject, WM_POINTERUPDATE, 6, 55, 65);
  const Column one_touch{kFree, kFree, 55, 65, kFree, kFree};
  acquire_at_least(50);
  task(0, 2);

  // The samples go through the states in order: both touches up to the
  // change, then (the clock may sample between the two messages) the first
  // touch lifted, then the second one moved.
  const double acquired = scalar(task(1, 7).out(0));
  std::vector<Column> samples = columns(task(1, 201).out(0));
  ASSERT_EQ(double(samples.size()), acquired);
  ASSERT_GE(acquired, before + 50);
  const Column states[] = {two_touches, {kFree, kFree, -50, 60, kFree, kFree}, one_touch};
  size_t state = 0, before_change = 0;
  for (size_t k = 0; k < samples.size(); ++k) {
    while (state < 3 && samples[k] != states[state]) ++state;
    ASSERT_LT(state, 3u) << "sample " << k << " is out of order or unknown";
    before_change += state == 0;
  }
  EXPECT_GE(double(before_change), before) << "samples taken before the change";
  EXPECT_EQ(samples.back(), one_touch);

  // The control window's touches take a slot the same way.
  pointer(control, WM_POINTERDOWN, 7, 210, 20);
  EXPECT_EQ(latest(), (Column{210, 20, 55, 65, kFree, kFree}));
  ok(0, {D(21), D(2), S("mouse"), S("1"), D(1), U64(1)});
}

}  // namespace
