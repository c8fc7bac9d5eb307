// Screens on the test display: windows, devices, readback, viewports,
// raster pacing and recovery from device loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <deque>
#include <vector>

#include "D3dQuad.h"
#include "Graphic.h"
#include "ScreenFixture.h"
#include "pictor_error.h"

namespace {

struct Recorder : Observer {
  void update(Observable*, int code, void*, Observer*) override { codes.push_back(code); }
  std::vector<int> codes;
};

class PlainGraphic : public Graphic {
public:
  explicit PlainGraphic(int screens) : Graphic(kGdiKind, screens) {}
  void draw(Drawable*, uint64_t) override {}
  void onviewport(Observable*, void*) override { ++viewports; }
  void ondevicelost(Observable*, void*) override {}
  void ondevicereset(Observable*, void*) override {}
  int viewports = 0;
};

double Seconds() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return double(t.QuadPart) / double(f.QuadPart);
}

std::vector<double> FlipIntervals(Drawable* screen, int flips) {
  std::vector<double> at;
  for (int i = 0; i <= flips; ++i) {
    screen->clear();
    screen->timedpresent();
    at.push_back(Seconds());
  }
  std::vector<double> intervals;
  for (size_t i = 1; i < at.size(); ++i) intervals.push_back(at[i] - at[i - 1]);
  return intervals;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

class ScreenTest : public ScreenFixture {};

TEST_F(ScreenTest, SubjectAndControlScreensOpenAndReadBackExactPixels) {
  Drawable* subject = OpenSubject(Rect(0, 0, 320, 200), Color(0xFF336699u));
  Drawable* control = OpenControl(Rect(400, 0, 720, 240), Color(0xFF102030u));
  ASSERT_NE(subject->device(), nullptr);
  ASSERT_NE(control->device(), nullptr);
  EXPECT_NE(FindWindowW(L"Pictor Subject Screen", nullptr), nullptr);
  EXPECT_NE(FindWindowW(L"Pictor Control Screen", nullptr), nullptr);

  subject->clear();
  subject->present();
  Picture s = Capture(subject);
  ASSERT_EQ(s.width, 320u);
  EXPECT_EQ(s.at(0, 0), Color(0xFF336699u));
  EXPECT_EQ(s.at(319, 199), Color(0xFF336699u));

  // The control screen shows the subject's colour inside its viewport.
  control->clear();
  Picture c = Capture(control);
  const Rect& v = control->viewport;
  EXPECT_EQ(v, Rect(0, 20, 320, 220));
  EXPECT_EQ(c.at(0, 0), Color(0xFF102030u));
  EXPECT_EQ(c.at(v.left, v.top), Color(0xFF336699u));
  EXPECT_EQ(c.at(v.right - 1, v.bottom - 1), Color(0xFF336699u));
  EXPECT_EQ(c.at(v.left, v.bottom), Color(0xFF102030u));
}

TEST_F(ScreenTest, TheControlScreenNeedsTheSubjectScreen) {
  Screen s;
  s.adapter = 0;
  s.rect = Rect(0, 0, 100, 100);
  try {
    engine->CreateControlScreen(s);
    FAIL();
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(), "You can't create the control screen without the subject screen.");
  }
  try {
    engine->SetControlScreenRect(Rect(0, 0, 10, 10));
    FAIL();
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(), "Control screen does not exist!");
  }
  EXPECT_THROW(engine->SetControlScreenZoom(2), pictor_error);
}

TEST_F(ScreenTest, OneAdapterAndFullScreenGiveACaptionedWindowOnAdapterZero) {
  ASSERT_EQ(engine->GetAdapterCount(), 1u) << "the test display has one adapter";
  Screen s;
  s.adapter = 5;
  s.rect = Rect(10, 20, 330, 260);
  engine->CreateSubjectScreen(s, false);
  EXPECT_EQ(s.adapter, 0);
  Drawable* subject = pictor::SubjectScreen();
  ASSERT_NE(subject->window, nullptr);
  EXPECT_TRUE(GetWindowLongW(subject->window, GWL_STYLE) & WS_CAPTION);
  EXPECT_TRUE(subject->presentparameters.Windowed);
  RECT client;
  GetClientRect(subject->window, &client);
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 240);
}

TEST_F(ScreenTest, AnAdapterBeyondTheCountIsLoweredAndTheCallerTold) {
  Screen s;
  s.adapter = 5;
  s.rect = Rect(0, 0, 200, 100);
  engine->CreateSubjectScreen(s, true);
  EXPECT_EQ(s.adapter, 0);
  EXPECT_EQ(pictor::SubjectScreen()->adapter, 0);
  EXPECT_NE(pictor::SubjectScreen()->device(), nullptr);
  EXPECT_FALSE(GetWindowLongW(pictor::SubjectScreen()->window, GWL_STYLE) & WS_CAPTION);
}

TEST_F(ScreenTest, MeasuringTheEmulatedRasterGivesAConsistentScreen) {
  Drawable* subject = OpenSubject(Rect(0, 0, 320, 240));
  // Wine's raster runs at 60 Hz; a loaded machine can hide a blank from the
  // poll and so only lower the figure (the arithmetic is checked exactly on
  // a scripted raster below).
  EXPECT_GE(subject->refreshrate, 1.0);
  EXPECT_LE(subject->refreshrate, 61.0);
  EXPECT_NEAR(subject->framelength, 1e7 / subject->refreshrate, 1e-6);
  EXPECT_GT(subject->vblanklength, 0.0);
  EXPECT_LE(subject->vblanklength, 0.001);
  EXPECT_LE(subject->scanlinemin, subject->scanlinemax);
  EXPECT_EQ(subject->threshold,
            uint32_t((subject->scanlinemax - subject->scanlinemin) * 0.9 + subject->scanlinemin + 0.5));
  D3DRASTER_STATUS status;
  EXPECT_EQ(subject->rasterstatus(&status), D3D_OK);
}

TEST_F(ScreenTest, TimedFlipsComeOneFrameApartAlsoWithThresholdZero) {
  Drawable* subject = OpenSubject(Rect(0, 0, 320, 240));
  ASSERT_GT(subject->threshold, 0u);
  // The emulated raster's frame, not the measured one, which load can skew.
  const double frame = 1.0 / 60.0;
  for (uint32_t threshold : {subject->threshold, 0u}) {
    subject->threshold = threshold;
    std::vector<double> intervals = FlipIntervals(subject, 30);
    EXPECT_NEAR(Median(intervals), frame, 0.25 * frame) << "threshold " << threshold;
    EXPECT_GT(*std::min_element(intervals.begin(), intervals.end()), 0.5 * frame) << "threshold " << threshold;
  }
}

TEST_F(ScreenTest, SimulatedScreensHaveTheExactRateAndAFittedControlViewport) {
  Screen subject, control;
  subject.adapter = 0;
  subject.rect = Rect(0, 0, 1920, 1080);
  control.adapter = 0;
  control.rect = Rect(0, 0, 800, 600);
  engine->CreateSimulatedScreens(subject, control, 60.0);
  Drawable* s = pictor::SubjectScreen();
  Drawable* c = pictor::ControlScreen();
  EXPECT_EQ(s->device(), nullptr);
  EXPECT_EQ(s->window, nullptr);
  EXPECT_EQ(s->refreshrate, 60.0);
  EXPECT_EQ(s->framelength, 1e7 / 60.0);
  EXPECT_EQ(s->viewport, Rect(0, 0, 1920, 1080));
  ASSERT_NE(c->device(), nullptr);
  EXPECT_EQ(c->presentparameters.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
  EXPECT_EQ(c->viewport, Rect(0, 75, 800, 525));

  struct Case {
    double zoom;
    Rect viewport;
  } cases[] = {{0.5, Rect(200, 187, 600, 412)}, {1.0, Rect(0, 75, 800, 525)}};
  for (const Case& k : cases) {
    engine->SetControlScreenZoom(k.zoom);
    EXPECT_EQ(c->viewport, k.viewport) << k.zoom;
  }
  // A zoom that is not a number fits nothing, and breaks nothing.
  engine->SetControlScreenZoom(std::nan(""));
  EXPECT_EQ(c->viewport, Rect(400, 300, 400, 300));
}

TEST_F(ScreenTest, PlacementMirrorsTheSubjectScreenOnTheControlViewport) {
  Screen subject, control;
  subject.adapter = control.adapter = 0;
  subject.rect = Rect(0, 0, 1920, 1080);
  control.rect = Rect(0, 0, 800, 600);
  engine->CreateSimulatedScreens(subject, control, 60.0);
  auto* mirrored = new PlainGraphic(kOnSubject | kOnControlMapped);
  auto* both = new PlainGraphic(7);
  engine->AddGraphic(mirrored);
  engine->AddGraphic(both);
  // 800 / 1920 and 450 / 1080 as 32-bit floats, offset by the viewport.
  EXPECT_EQ(mirrored->mappoint(Point(960, 540), kControlPlacement), Point(400, 300));
  EXPECT_EQ(mirrored->mapsize(Size(192, 108), kControlPlacement), Size(80, 45));
  EXPECT_EQ(mirrored->mappoint(Point(10, 20), kSubjectPlacement), Point(10, 20));
  // 6 & 7 = 6: the control screen's own pixels.
  EXPECT_EQ(both->mappoint(Point(960, 540), kControlPlacement), Point(960, 540));
}

TEST_F(ScreenTest, AZeroSizedSubjectGivesAnEmptyViewportInsteadOfADivisionByZero) {
  Screen subject, control;
  subject.adapter = control.adapter = 0;
  subject.rect = Rect(0, 0, 0, 0);
  control.rect = Rect(0, 0, 800, 600);
  engine->CreateSimulatedScreens(subject, control, 60.0);
  EXPECT_EQ(pictor::ControlScreen()->viewport, Rect(400, 300, 400, 300));
  auto* g = new PlainGraphic(kOnControlMapped);
  engine->AddGraphic(g);
  EXPECT_EQ(g->mappoint(Point(10, 10), kControlPlacement), Point(410, 310));
}

TEST_F(ScreenTest, MovingTheControlScreenRefitsOnlyWhenTheRectChanges) {
  OpenSubject(Rect(0, 0, 400, 300));
  Drawable* control = OpenControl(Rect(500, 0, 900, 300));
  auto* g = new PlainGraphic(kOnControlMapped);
  engine->AddGraphic(g);
  Recorder recorder;
  control->attach(&recorder);

  engine->SetControlScreenRect(control->rect);
  EXPECT_TRUE(recorder.codes.empty()) << "an unchanged rect does nothing";

  engine->SetControlScreenRect(Rect(500, 0, 900, 300 + 100));
  EXPECT_EQ(recorder.codes, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(control->presentparameters.BackBufferHeight, 400u);
  EXPECT_EQ(control->viewport, Rect(0, 50, 400, 350));
  EXPECT_EQ(g->viewports, 1);

  try {
    engine->SetControlScreenRect(Rect(0, 0, 0, 10));
    FAIL();
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(), "Not a valid new position!");
  }
  control->detach(&recorder);
}

TEST_F(ScreenTest, ShowHidesAndShowsTheWindow) {
  Drawable* subject = OpenSubject(Rect(0, 0, 200, 100));
  subject->show(false);
  EXPECT_FALSE(subject->shown);
  EXPECT_FALSE(IsWindowVisible(subject->window));
  subject->show(true);
  EXPECT_TRUE(subject->shown);
  EXPECT_TRUE(IsWindowVisible(subject->window));
}

TEST_F(ScreenTest, DestroyingScreensErasesGraphicsAndClosesTheWindows) {
  OpenSubject(Rect(0, 0, 200, 100));
  OpenControl(Rect(300, 0, 500, 100));
  uint64_t id = engine->AddGraphic(new PlainGraphic(kOnSubject));
  engine->DestroyControlScreen();
  EXPECT_EQ(engine->FindGraphic(id), nullptr);
  EXPECT_EQ(FindWindowW(L"Pictor Control Screen", nullptr), nullptr);
  EXPECT_NE(pictor::SubjectScreen(), nullptr);
  engine->DestroyScreens();
  EXPECT_EQ(pictor::SubjectScreen(), nullptr);
  EXPECT_EQ(FindWindowW(L"Pictor Subject Screen", nullptr), nullptr);
  // The classes are gone too, so a screen can be made again.
  OpenSubject(Rect(0, 0, 200, 100));
  EXPECT_NE(pictor::SubjectScreen()->device(), nullptr);
}

TEST_F(ScreenTest, EnumerateDisplaysListsTheActivePaths) {
  ASSERT_FALSE(engine->displays().empty());
  const DisplayInfo& d = engine->displays().front();
  EXPECT_EQ(d.sourceWidth, 1280u);
  EXPECT_EQ(d.sourceHeight, 1024u);
  Rect monitor(1, 1, 0, 0);
  engine->GetMonitorRect(0, &monitor);
  EXPECT_EQ(monitor, Rect(0, 0, 1280, 1024));
  Rect untouched(1, 2, 3, 4);
  engine->GetMonitorRect(7, &untouched);
  EXPECT_EQ(untouched, Rect(1, 2, 3, 4));
}

// Device loss cannot be provoked here, so the device calls that report it
// are scripted; Reset itself is the real one.
namespace {

class LossyScreen : public Drawable {
public:
  using Drawable::Drawable;
  std::deque<HRESULT> cooperative, presents, resets;
  int realResets = 0;
  bool frozenRaster = false;  // never in the blank, always at line 500
  // A scripted raster of 40 Hz with lines 1 to 800 when the blank is set.
  double scriptedBlank = 0.0;
  HRESULT rasterstatus(D3DRASTER_STATUS* status) override {
    if (scriptedBlank > 0) {
      double t = std::fmod(Seconds(), 0.025);
      status->InVBlank = t < scriptedBlank;
      status->ScanLine = status->InVBlank ? 0 : UINT(1 + (t - scriptedBlank) / (0.025 - scriptedBlank) * 799);
      return D3D_OK;
    }
    if (!frozenRaster) return Drawable::rasterstatus(status);
    status->InVBlank = FALSE;
    status->ScanLine = 500;
    return D3D_OK;
  }

protected:
  HRESULT testcooperativelevel() override { return next(cooperative, Drawable::testcooperativelevel()); }
  HRESULT presentframe() override { return next(presents, Drawable::presentframe()); }
  HRESULT resetdevice() override {
    if (!resets.empty()) return next(resets, S_OK);
    ++realResets;
    return Drawable::resetdevice();
  }

private:
  static HRESULT next(std::deque<HRESULT>& script, HRESULT otherwise) {
    if (script.empty()) return otherwise;
    HRESULT hr = script.front();
    script.pop_front();
    return hr;
  }
};

// Drops and remakes a quad's default-pool resources as a sprite does.
struct QuadKeeper : Observer {
  explicit QuadKeeper(IDirect3DDevice9* d) : quad(d) {
    std::vector<uint32_t> px(4, 0xFFFF0000);
    quad.setpixels(Size(2, 2), px.data());
    quad.place(Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), 0, scale);
  }
  void update(Observable*, int code, void*, Observer*) override {
    codes.push_back(code);
    if (code == 1) quad.releasedevice();
    if (code == 2) quad.restoredevice(Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), 0, scale);
  }
  float scale[2] = {1, 1};
  D3dQuad quad;
  std::vector<int> codes;
};

}  // namespace

class RestoreTest : public ScreenFixture {
protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    screen = std::make_unique<LossyScreen>(engine->direct3d());
    screen->adapter = 0;
    screen->rect = Rect(0, 0, 160, 120);
    engine->InitD3D(screen.get(), true, false, true);
    ASSERT_NE(screen->device(), nullptr);
  }
  void TearDown() override {
    HWND window = screen->window;
    screen.reset();
    pictor::CloseScreenWindow(window);
    ScreenFixture::TearDown();
  }
  std::unique_ptr<LossyScreen> screen;
};

TEST_F(RestoreTest, APresentThatLosesTheDeviceResetsItAndTellsTheGraphics) {
  QuadKeeper keeper(screen->device());
  screen->attach(&keeper);
  screen->presents = {D3DERR_DEVICELOST};
  screen->cooperative = {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
  screen->present();
  EXPECT_EQ(screen->realResets, 1);
  EXPECT_EQ(keeper.codes, (std::vector<int>{1, 2}));
  EXPECT_NE(keeper.quad.vertexbuffer(), nullptr);
  EXPECT_TRUE(screen->cooperative.empty());
  // The device works after the reset.
  screen->clear();
  EXPECT_EQ(screen->device()->TestCooperativeLevel(), D3D_OK);
  screen->detach(&keeper);
}

TEST_F(RestoreTest, RestoreTellsWhetherTheDeviceWasLost) {
  EXPECT_TRUE(screen->restore());
  screen->cooperative = {D3DERR_DEVICELOST};
  EXPECT_FALSE(screen->restore());
  // Lost again during the Reset: the loop goes on until a Reset succeeds.
  screen->cooperative = {D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET};
  screen->resets = {D3DERR_DEVICELOST};
  EXPECT_FALSE(screen->restore());
  EXPECT_EQ(screen->realResets, 1);
}

TEST_F(RestoreTest, ResultsThatWillNotRecoverRaiseInsteadOfPollingForEver) {
  struct Case {
    std::deque<HRESULT> cooperative, resets;
    const char* message;
  } cases[] = {
      {{D3DERR_DRIVERINTERNALERROR}, {}, "Drawable::restore, TestCooperativeLevel (code: 0x88760827)"},
      {{D3DERR_DEVICENOTRESET}, {D3DERR_INVALIDCALL}, "Drawable::restore, Reset (code: 0x8876086c)"},
  };
  for (const Case& c : cases) {
    screen->cooperative = c.cooperative;
    screen->resets = c.resets;
    try {
      screen->restore();
      ADD_FAILURE() << c.message;
    } catch (const pictor_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(RestoreTest, ARasterThatNeverMovesEndsWaitsAndMeasurementAtTheirDeadlines) {
  screen->frozenRaster = true;
  double start = Seconds();
  EXPECT_FALSE(screen->waitvblank(true));
  EXPECT_TRUE(screen->waitvblank(false));
  screen->threshold = 100;
  EXPECT_FALSE(screen->waitscanline());
  unsigned rate = screen->measure(true);
  EXPECT_LT(Seconds() - start, 30.0);
  // Nothing measured: the display mode's rate (or 60 when it gives none) and
  // the scan lines of the screen's height.
  D3DDISPLAYMODE mode = {};
  engine->GetAdapterDisplayMode(0, &mode);
  EXPECT_EQ(rate, mode.RefreshRate ? mode.RefreshRate : 60u);
  EXPECT_EQ(screen->scanlinemin, 1u);
  EXPECT_EQ(screen->scanlinemax, 120u);
  EXPECT_EQ(screen->threshold, 108u);  // trunc(119 * 0.9 + 1 + 0.5)
  EXPECT_EQ(screen->vblanklength, 0.0006);
}

TEST_F(RestoreTest, MeasuringAScriptedRasterGivesItsRateBlankAndThreshold) {
  screen->scriptedBlank = 0.005;
  unsigned rate = screen->measure(true);
  EXPECT_GE(rate, 35u);  // a blank hidden from the poll by load lowers it
  EXPECT_LE(rate, 40u);
  EXPECT_NEAR(screen->vblanklength, 0.005, 0.001);
  EXPECT_LE(screen->scanlinemin, 5u);
  EXPECT_GE(screen->scanlinemax, 790u);
  EXPECT_EQ(screen->threshold,
            uint32_t((screen->scanlinemax - screen->scanlinemin) * 0.9 + screen->scanlinemin + 0.5));
}

TEST_F(ScreenFixture, AMeasuredBlankLongerThanAMillisecondIsStoredAsPointSixMilliseconds) {
  struct Case {
    double blank;
    double low, high;  // what the screen keeps
  } cases[] = {{0.005, 0.0006, 0.0006}, {0.0009, 0.0006, 0.001}};
  for (const Case& c : cases) {
    LossyScreen screen(engine->direct3d());
    screen.adapter = 0;
    screen.rect = Rect(0, 0, 160, 120);
    screen.scriptedBlank = c.blank;
    engine->InitD3D(&screen, true, false, true);
    EXPECT_GE(screen.vblanklength, c.low) << c.blank;
    EXPECT_LE(screen.vblanklength, c.high) << c.blank;
    EXPECT_LE(screen.refreshrate, 40.0) << c.blank;
    HWND window = screen.window;
    screen.device(nullptr);
    pictor::CloseScreenWindow(window);
  }
}
