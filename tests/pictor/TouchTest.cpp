// Touches and pointer messages on the screen windows filling the gateway's
// touch slots.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "InjectedMouseLog.h"
#include "ScreenFixture.h"
#include "TouchInput.h"
#include "TouchSlots.h"

using stimgate::TouchSlots;

namespace {

bool isfree(const TouchSlots& slots, size_t k) {
  // A slot is free only when its contact is 0 and both coordinates hold kFree.
  return slots.contact(k) == 0 && slots.x(k) == TouchSink::kFree && slots.y(k) == TouchSink::kFree;
}

std::vector<TOUCHINPUT> g_points;
// This replaces TouchInput::reader. It hands back g_points whatever handle and count the window
// passes.
bool ScriptedPoints(HTOUCHINPUT, UINT, std::vector<TOUCHINPUT>& points) {
  points = g_points;
  return true;
}

// Coordinates are given in hundredths of a pixel, as WM_TOUCH reports them.
TOUCHINPUT Point100(DWORD id, DWORD flags, LONG x, LONG y) {
  TOUCHINPUT t = {};
  t.dwID = id;
  t.dwFlags = flags;
  t.x = x;
  t.y = y;
  return t;
}

class TouchTest : public ScreenFixture {
protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    TouchInput::sink(&slots);
    window = OpenSubject(Rect(0, 0, 320, 240))->window;
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // The sink is cleared first, and then the reader saved when the fixture was built is put back,
    // so a scripted reader does not leak into later tests.
    TouchInput::sink(nullptr);
    TouchInput::reader = saved;
    ScreenFixture::TearDown();
  }
  void Post(UINT message, int id, int x = 0, int y = 0) {
    // The pointer id travels in the low word of wParam, and x and y in the two signed words of
    // lParam.
    PostMessageW(window, message, MAKEWPARAM(id, 0), MAKELPARAM(x, y));
  }
  void Pump() {
    // Messages are handled until none remain, so every posted message is applied before the
    // checks.
    while (pictor::SubjectScreen()->pumpmessage()) {
    }
  }
  TouchSlots slots;
  HWND window = nullptr;
  TouchInput::Reader saved = TouchInput::reader;
};

}  // namespace

TEST_F(TouchTest, PointerMessagesFillAndFreeTheSlots) {
  for (size_t i = 0; i < TouchSink::kSlots; ++i) EXPECT_TRUE(isfree(slots, i));
  Post(WM_POINTERDOWN, 7, 100, 50);
  Post(WM_POINTERDOWN, 9, -20, 30);  // signed words
  Post(WM_POINTERDOWN, 7, 1, 1);     // already held: nothing changes
  Post(WM_POINTERUPDATE, 9, 25, 35);
  Post(WM_POINTERUP, 3);             // held by no slot: nothing changes
  Pump();
  EXPECT_EQ(slots.contact(0), 7);
  EXPECT_EQ(slots.x(0), 100);
  EXPECT_EQ(slots.y(0), 50);
  EXPECT_EQ(slots.contact(1), 9);
  EXPECT_EQ(slots.x(1), 25);
  EXPECT_EQ(slots.y(1), 35);
  EXPECT_TRUE(isfree(slots, 2));

  Post(WM_POINTERUP, 7);
  Post(WM_POINTERDOWN, 11, 5, 6);  // takes the first free slot
  // A capture change frees the pointer's slot just as a pointer-up does.
  Post(WM_POINTERCAPTURECHANGED, 9);
  Pump();
  EXPECT_EQ(slots.contact(0), 11);
  EXPECT_EQ(slots.x(0), 5);
  EXPECT_TRUE(isfree(slots, 1));
}

TEST_F(TouchTest, WithOneSlotASecondFingerWaitsForTheFirstToLift) {
  // With a single slot, a second down is dropped until the first contact lifts. It is not queued,
  // so it has to be posted again.
  slots.reset(1);
  Post(WM_POINTERDOWN, 1, 10, 10);
  Post(WM_POINTERDOWN, 2, 20, 20);
  Pump();
  EXPECT_EQ(slots.contact(0), 1);
  EXPECT_TRUE(isfree(slots, 1));
  Post(WM_POINTERUP, 1);
  Post(WM_POINTERDOWN, 2, 20, 20);
  Pump();
  EXPECT_EQ(slots.contact(0), 2);
  EXPECT_EQ(slots.x(0), 20);
}

TEST_F(TouchTest, TouchMessagesActOnTheFirstQualifyingPointInHundredthsOfAPixel) {
  TouchInput::reader = ScriptedPoints;
  g_points = {Point100(5, 0, 0, 0),  // no down, up or move flag: skipped
              Point100(5, TOUCHEVENTF_DOWN, 12399, -150), Point100(6, TOUCHEVENTF_DOWN, 100, 100)};
  // 12399/100 = 123 and -150/100 = -1. Point 6 is ignored because an earlier point of the message
  // has already acted.
  SendMessageW(window, WM_TOUCH, MAKEWPARAM(3, 0), 0);
  EXPECT_EQ(slots.contact(0), 5);
  EXPECT_EQ(slots.x(0), 123);
  EXPECT_EQ(slots.y(0), -1);  // truncated toward zero
  EXPECT_TRUE(isfree(slots, 1)) << "only the first point of a message takes a slot";

  g_points = {Point100(5, TOUCHEVENTF_MOVE, 500, 700)};
  // The window reports the WM_TOUCH message as handled by returning 0.
  EXPECT_EQ(SendMessageW(window, WM_TOUCH, 1, 0), 0);
  EXPECT_EQ(slots.x(0), 5);
  EXPECT_EQ(slots.y(0), 7);
  g_points = {Point100(5, TOUCHEVENTF_UP, 0, 0)};
  SendMessageW(window, WM_TOUCH, 1, 0);
  EXPECT_TRUE(isfree(slots, 0));
}

TEST_F(TouchTest, TouchOnSlotZeroDrivesTheMouseWhenAsked) {
  InjectedMouseLog mouse;
  ASSERT_TRUE(mouse.hooked());
  TouchInput::drivesmouse(true);
  Post(WM_POINTERDOWN, 4, 200, 100);
  Pump();
  POINT at{};
  // A pointer down on slot 0 injects a left-button-down within 2 pixels of the touch.
  ASSERT_TRUE(mouse.find(WM_LBUTTONDOWN, at));
  EXPECT_NEAR(at.x, 200, 2);
  EXPECT_NEAR(at.y, 100, 2);
  Post(WM_POINTERUP, 4);
  Pump();
  EXPECT_TRUE(mouse.find(WM_LBUTTONUP, at));
  TouchInput::drivesmouse(false);
  EXPECT_FALSE(TouchInput::drivesmouse());
}

TEST(TouchSlotsLayout, EachPairIsOneLittleEndianEightByteEntry) {
  TouchSlots slots;
  // Contact 1 goes to slot 0 with x -2 and y 3. The raw entry holds x and then y as two 32-bit
  // words, and a free pair packs kFree into both halves.
  slots.write(0, 1, -2, 3);
  int32_t raw[2];
  std::memcpy(raw, slots.entries(), sizeof raw);
  EXPECT_EQ(raw[0], -2);
  EXPECT_EQ(raw[1], 3);
  EXPECT_EQ(TouchSink::pack(TouchSink::kFree, TouchSink::kFree), 0x7FFFFFFF7FFFFFFFull);
}
