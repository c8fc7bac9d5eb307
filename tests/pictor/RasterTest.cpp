// The raster logic of a screen against a scripted raster on its own clock:
// the measurement, the timed present's pacing and the waits' deadlines come
// out exactly, whatever the load of the machine. Measured intervals on the
// display's own raster are the flip benchmark's.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ScreenFixture.h"
#include "ScriptedScreen.h"

namespace {

// The scripted raster's figures, worked out by hand. With the 5 ms blank the
// lines of a frame are 1 to 797 in steps of 4; the measurement records the
// lines after the read that found the blank ended, 5 to 797, so its
// threshold is trunc((797 - 5) x 0.9 + 5 + 0.5) = trunc(718.3) = 718.
constexpr LONGLONG kFrame = ScriptedRaster::kFrame;
constexpr uint32_t kFirstLine = 5, kLastLine = 797, kThreshold = 718;
constexpr double kFrameLength = 250000.0;  // 25 ms in 100-ns units

class RasterTest : public ScreenFixture {
protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // No display that reports a rate: the measured one stands.
    engine->displaylist().clear();
    screen = Open(5000);
  }
  void TearDown() override {
    Close(screen);
    ScreenFixture::TearDown();
  }

  std::unique_ptr<ScriptedScreen> Open(LONGLONG blank) {
    auto s = std::make_unique<ScriptedScreen>(engine->direct3d());
    s->adapter = 0;
    s->rect = Rect(0, 0, 160, 120);
    s->scripted = true;
    s->raster.blank = blank;
    engine->InitD3D(s.get(), true, false, true);
    return s;
  }
  static void Close(std::unique_ptr<ScriptedScreen>& s) {
    if (!s) return;
    HWND window = s->window;
    s.reset();
    pictor::CloseScreenWindow(window);
  }

  std::unique_ptr<ScriptedScreen> screen;
};

}  // namespace

TEST_F(RasterTest, MeasuringAScriptedRasterGivesItsRateBlankAndThreshold) {
  ASSERT_NE(screen->device(), nullptr);
  EXPECT_EQ(screen->refreshrate, 40.0);
  EXPECT_EQ(screen->framelength, kFrameLength);
  EXPECT_DOUBLE_EQ(screen->vblanklength, 0.0006) << "5 ms is more than a millisecond";
  EXPECT_EQ(screen->scanlinemin, kFirstLine);
  EXPECT_EQ(screen->scanlinemax, kLastLine);
  EXPECT_EQ(screen->threshold, kThreshold);
  // measure itself keeps the blank it measured.
  EXPECT_EQ(screen->measure(true), 40u);
  EXPECT_DOUBLE_EQ(screen->vblanklength, 0.005);
}

TEST_F(RasterTest, TimedFlipsComeExactlyOneFrameApartAlsoWithThresholdZero) {
  // Each flip starts with the raster at line 721, just past the threshold,
  // 2 ms before the next blank.
  const LONGLONG start = 10 * kFrame + 23000;
  ASSERT_EQ(screen->raster.at(start).ScanLine, 721u);
  struct Case {
    uint32_t threshold;
    LONGLONG firstPresent;  // tick of the first present
    LONGLONG firstFlip;     // tick at which the first timed present returns
  } cases[] = {
      // Too late for this frame: the present waits for line 1 of the next,
      // the flip for the end of the blank after it. Later presents find
      // line 5, right after the previous flip.
      {kThreshold, 11 * kFrame + 5000, 12 * kFrame + 5000},
      // Threshold 0: present at the start of the next blank, return at its
      // end.
      {0, 11 * kFrame, 11 * kFrame + 5000},
  };
  for (const Case& c : cases) {
    screen->threshold = c.threshold;
    screen->raster.now = start;
    screen->presents.clear();
    std::vector<LONGLONG> flips;
    for (int i = 0; i < 8; ++i) {
      EXPECT_TRUE(screen->timedpresent()) << c.threshold;
      flips.push_back(screen->raster.now);
    }
    ASSERT_EQ(screen->presents.size(), flips.size()) << c.threshold;
    EXPECT_EQ(screen->presents[0], c.firstPresent) << c.threshold;
    for (size_t i = 0; i < flips.size(); ++i) {
      EXPECT_EQ(flips[i], c.firstFlip + LONGLONG(i) * kFrame) << c.threshold << ", flip " << i;
      D3DRASTER_STATUS at = screen->raster.at(screen->presents[i]);
      if (c.threshold != 0) {
        EXPECT_FALSE(at.InVBlank) << "flip " << i;
        EXPECT_LE(at.ScanLine, c.threshold) << "flip " << i;
      } else {
        EXPECT_TRUE(at.InVBlank) << "flip " << i;
      }
    }
  }
}

TEST_F(RasterTest, WaitsEndAtTheirDeadlinesAndTheirFailuresReachTheCaller) {
  screen->framelength = kFrameLength;  // four frames: a deadline of 100 ms
  const LONGLONG deadline = 100000;
  screen->threshold = 100;

  screen->raster.mode = ScriptedRaster::kFrozen;  // never in the blank, line 500
  LONGLONG before = screen->raster.now;
  EXPECT_FALSE(screen->waitvblank(true));
  EXPECT_GE(screen->raster.now - before, deadline);
  EXPECT_LE(screen->raster.now - before, deadline + 2 * ScriptedRaster::kStep);
  EXPECT_TRUE(screen->waitvblank(false));
  EXPECT_FALSE(screen->waitscanline());
  for (uint32_t threshold : {100u, 0u}) {
    screen->threshold = threshold;
    screen->presents.clear();
    before = screen->raster.now;
    EXPECT_FALSE(screen->timedpresent()) << threshold;
    EXPECT_EQ(screen->presents.size(), 1u) << "the frame goes out all the same";
    EXPECT_LE(screen->raster.now - before, deadline + 2 * ScriptedRaster::kStep) << "one deadline, not three";
  }

  // A raster that cannot be read fails at once.
  screen->raster.mode = ScriptedRaster::kUnreadable;
  before = screen->raster.now;
  EXPECT_FALSE(screen->waitvblank(false));
  EXPECT_FALSE(screen->waitscanline());
  EXPECT_EQ(screen->raster.now - before, 2 * ScriptedRaster::kStep);
  screen->presents.clear();
  EXPECT_FALSE(screen->timedpresent());
  EXPECT_EQ(screen->presents.size(), 1u);

  screen->raster.mode = ScriptedRaster::kMoving;
  EXPECT_TRUE(screen->timedpresent());
}

TEST_F(RasterTest, ARasterThatNeverMovesOrCannotBeReadLeavesTheDisplayModesRate) {
  // The display mode's rate, or 60 Hz when it gives none (the test display
  // gives none on one of its configurations).
  D3DDISPLAYMODE mode = {};
  engine->GetAdapterDisplayMode(0, &mode);
  const unsigned unmeasured = mode.RefreshRate ? mode.RefreshRate : 60u;
  for (ScriptedRaster::Mode m : {ScriptedRaster::kFrozen, ScriptedRaster::kUnreadable}) {
    screen->raster.mode = m;
    EXPECT_EQ(screen->measure(true), unmeasured) << m;
    // Nothing measured: the scan lines of the screen's height (120).
    EXPECT_EQ(screen->scanlinemin, 1u) << m;
    EXPECT_EQ(screen->scanlinemax, 120u) << m;
    EXPECT_EQ(screen->threshold, 108u) << m;  // trunc(119 x 0.9 + 1 + 0.5)
    EXPECT_EQ(screen->vblanklength, 0.0006) << m;
  }
}

// On both word sizes: the display list is the test's, not the test display's
// (whose configuration may or may not report a rate).
TEST_F(ScreenFixture, AMeasuredBlankLongerThanAMillisecondIsStoredAsPointSixMilliseconds) {
  engine->displaylist().clear();
  struct Case {
    LONGLONG blank;  // ticks of the scripted raster (microseconds)
    double kept;     // seconds
  } cases[] = {{5000, 0.0006}, {1200, 0.0006}, {900, 0.0009}};
  for (const Case& c : cases) {
    ScriptedScreen screen(engine->direct3d());
    screen.adapter = 0;
    screen.rect = Rect(0, 0, 160, 120);
    screen.scripted = true;
    screen.raster.blank = c.blank;
    engine->InitD3D(&screen, true, false, true);
    EXPECT_DOUBLE_EQ(screen.vblanklength, c.kept) << c.blank;
    EXPECT_EQ(screen.refreshrate, 40.0) << c.blank;
    HWND window = screen.window;
    screen.device(nullptr);
    pictor::CloseScreenWindow(window);
  }
}

// A display whose position and size are the screen's monitor gives the
// screen its rate, when it reports one; the measured rate stands otherwise.
TEST_F(ScreenFixture, TheDisplaysOwnRateReplacesTheMeasuredOne) {
  Rect monitor(1, 1, 0, 0);
  engine->GetMonitorRect(0, &monitor);
  ASSERT_NE(monitor, Rect(1, 1, 0, 0));
  auto display = [&](int32_t x, uint32_t numerator, uint32_t denominator) {
    DisplayInfo d;
    d.sourceX = x;
    d.sourceY = monitor.top;
    d.sourceWidth = uint32_t(monitor.width());
    d.sourceHeight = uint32_t(monitor.height());
    d.refreshNumerator = numerator;
    d.refreshDenominator = denominator;
    return d;
  };
  struct Case {
    std::vector<DisplayInfo> displays;
    double rate;
  } cases[] = {
      {{}, 40.0},
      {{display(monitor.left, 60, 1)}, 60.0},
      {{display(monitor.left, 120000, 2000)}, 60.0},
      {{display(monitor.left, 59940, 1000)}, 59.94},
      {{display(monitor.left, 0, 1)}, 40.0},  // a display that reports no rate
      {{display(monitor.left, 60, 0)}, 40.0},
      {{display(monitor.right, 75, 1)}, 40.0},  // another monitor
      {{display(monitor.right, 75, 1), display(monitor.left, 50, 1)}, 50.0},
  };
  for (const Case& c : cases) {
    engine->displaylist() = c.displays;
    ScriptedScreen screen(engine->direct3d());
    screen.adapter = 0;
    screen.rect = Rect(0, 0, 160, 120);
    screen.scripted = true;
    engine->InitD3D(&screen, true, false, true);
    EXPECT_DOUBLE_EQ(screen.refreshrate, c.rate) << c.displays.size();
    HWND window = screen.window;
    screen.device(nullptr);
    pictor::CloseScreenWindow(window);
  }
}
