// Screens on the test display: windows, devices, readback, viewports and
// recovery from device loss (scripted, as the display never loses one).
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <deque>
#include <vector>

#include "D3dQuad.h"
#include "Graphic.h"
#include "ScreenFixture.h"
#include "ScriptedScreen.h"
#include "pictor_error.h"

namespace {

// Collects each notification code from an Observable in the order it arrives.
struct Recorder : Observer {
  void update(Observable*, int code, void*, Observer*) override { codes.push_back(code); }
  std::vector<int> codes;
};

class PlainGraphic : public Graphic {
public:
  explicit PlainGraphic(int screens) : Graphic(kGdiKind, screens) {}
  void draw(Drawable*, uint64_t) override {}
  // Counts viewport notifications, so a test can tell whether a screen change reached the graphic.
  void onviewport(Observable*, void*) override { ++viewports; }
  void ondevicelost(Observable*, void*) override {}
  void ondevicereset(Observable*, void*) override {}
  int viewports = 0;
};

struct WindowSearch {
  const wchar_t* className;
  HWND found;
};

// This is the EnumWindows callback. Returning FALSE stops the enumeration at the first window
// owned by this process whose class name matches exactly. If nothing matches, found stays nullptr.
BOOL CALLBACK MatchOwnWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t name[64] = {};
  if (process == GetCurrentProcessId() && GetClassNameW(window, name, 64) &&
      wcscmp(name, search->className) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// A top-level window of this process with the given class: other test
// programs open screens of the same classes on the same desktop.
HWND OwnWindowOfClass(const wchar_t* className) {
  WindowSearch search{className, nullptr};
  EnumWindows(MatchOwnWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

class ScreenTest : public ScreenFixture {};

TEST_F(ScreenTest, SubjectAndControlScreensOpenAndReadBackExactPixels) {
  Drawable* subject = OpenSubject(Rect(0, 0, 320, 200), Color(0xFF336699u));
  Drawable* control = OpenControl(Rect(400, 0, 720, 240), Color(0xFF102030u));
  ASSERT_NE(subject->device(), nullptr);
  ASSERT_NE(control->device(), nullptr);
  EXPECT_NE(OwnWindowOfClass(L"Pictor Subject Screen"), nullptr);
  EXPECT_NE(OwnWindowOfClass(L"Pictor Control Screen"), nullptr);

  subject->clear();
  subject->present();
  // The subject is presented before the capture, and both corner pixels must carry the clear
  // colour exactly.
  Picture s = Capture(subject);
  ASSERT_EQ(s.width, 320u);
  EXPECT_EQ(s.at(0, 0), Color(0xFF336699u));
  EXPECT_EQ(s.at(319, 199), Color(0xFF336699u));

  // The control screen shows the subject's colour inside its viewport.
  control->clear();
  Picture c = Capture(control);
  const Rect& v = control->viewport;
  // A 320 by 200 subject inside the 320 by 240 control keeps its aspect ratio: full width and 200
  // rows, centred with (240-200)/2 = 20 rows above, giving (0,20,320,220).
  EXPECT_EQ(v, Rect(0, 20, 320, 220));
  EXPECT_EQ(c.at(0, 0), Color(0xFF102030u));
  EXPECT_EQ(c.at(v.left, v.top), Color(0xFF336699u));
  EXPECT_EQ(c.at(v.right - 1, v.bottom - 1), Color(0xFF336699u));
  // v.bottom is the first row below the viewport, so it shows the control's own colour.
  EXPECT_EQ(c.at(v.left, v.bottom), Color(0xFF102030u));
}

// Until a subject screen exists, creating the control screen, moving it and zooming it all throw.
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
  // Adapter 5 does not exist on a one-adapter display, so CreateSubjectScreen writes 0 back into
  // the caller's Screen.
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
  // The client area matches the rect's size: 330-10 = 320 wide and 260-20 = 240 high.
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 240);
}

TEST_F(ScreenTest, EveryKindOfScreenKeepsItsAdapterAmongTheAdaptersAndTellsTheCaller) {
  ASSERT_EQ(engine->GetAdapterCount(), 1u) << "the test display has one adapter";
  // (A full-screen subject on one adapter always takes adapter 0: above.)
  enum Kind { kSubject, kControl, kSimulated };
  for (Kind kind : {kSubject, kControl, kSimulated}) {
    // Both an index past the last adapter and a negative one must end up as adapter 0, both in the
    // caller's record and on the Drawable.
    for (int32_t asked : {5, -1}) {
      Screen subject, control;
      subject.adapter = control.adapter = asked;
      subject.rect = Rect(0, 0, 200, 100);
      control.rect = Rect(300, 0, 500, 100);
      Drawable* made = nullptr;
      Screen* record = kind == kControl || kind == kSimulated ? &control : &subject;
      switch (kind) {
        case kSubject:
          engine->CreateSubjectScreen(subject, true);
          made = pictor::SubjectScreen();
          break;
        case kControl:
          OpenSubject(Rect(0, 0, 200, 100));
          engine->CreateControlScreen(control);
          made = pictor::ControlScreen();
          break;
        case kSimulated:
          // A simulated subject has no device of its own (see the simulated-rate test), so the
          // control screen serves as the made Drawable and the subject's adapter is checked here
          // instead.
          engine->CreateSimulatedScreens(subject, control, 60.0);
          EXPECT_EQ(subject.adapter, 0) << "simulated subject, adapter " << asked;
          EXPECT_EQ(pictor::SubjectScreen()->adapter, 0) << "simulated subject, adapter " << asked;
          made = pictor::ControlScreen();
          break;
      }
      ASSERT_NE(made, nullptr) << kind << ", adapter " << asked;
      EXPECT_EQ(record->adapter, 0) << kind << ", adapter " << asked;
      EXPECT_EQ(made->adapter, 0) << kind << ", adapter " << asked;
      EXPECT_NE(made->device(), nullptr) << kind << ", adapter " << asked;
      // Each iteration tears down every screen, so the next kind starts from nothing.
      engine->DestroyScreens();
    }
  }
}

// The full-screen device a subject screen gets when the PC has two or more
// adapters; the test display has one, so the screen is opened directly.
TEST_F(ScreenTest, AFullScreenDeviceCoversTheMonitorWithThreeBackBuffers) {
  // The rect is inverted, so it equals nothing GetMonitorRect would write. The assert fails if
  // adapter 0 reported no rect.
  Rect monitor(1, 1, 0, 0);
  engine->GetMonitorRect(0, &monitor);
  ASSERT_NE(monitor, Rect(1, 1, 0, 0));
  ScriptedScreen screen(engine->direct3d());
  screen.adapter = 0;
  screen.rect = monitor;
  screen.color = Color(0xFF204060u);
  screen.scripted = true;
  engine->InitD3D(&screen, false, false, true);
  ASSERT_NE(screen.device(), nullptr);
  const D3DPRESENT_PARAMETERS& pp = screen.presentparameters;
  EXPECT_FALSE(pp.Windowed);
  EXPECT_EQ(pp.BackBufferCount, 3u);
  EXPECT_EQ(pp.BackBufferWidth, UINT(monitor.width()));
  EXPECT_EQ(pp.BackBufferHeight, UINT(monitor.height()));
  EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_FLIP);
  EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
  const LONG style = GetWindowLongW(screen.window, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_TRUE(GetWindowLongW(screen.window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(IsZoomed(screen.window));
  // The viewport covers the whole back buffer, starting at 0,0 rather than at the monitor's
  // desktop origin.
  EXPECT_EQ(screen.viewport, Rect(0, 0, monitor.width(), monitor.height()));

  screen.clear();
  Picture p = Capture(&screen);
  EXPECT_EQ(p.at(0, 0), Color(0xFF204060u));
  EXPECT_EQ(p.at(monitor.width() - 1, monitor.height() - 1), Color(0xFF204060u));
  EXPECT_TRUE(screen.timedpresent());
  EXPECT_EQ(screen.device()->TestCooperativeLevel(), D3D_OK);
  HWND window = screen.window;
  // The device is dropped before the window is closed, in the same order RestoreTest's TearDown
  // uses.
  screen.device(nullptr);
  pictor::CloseScreenWindow(window);
}

TEST_F(ScreenTest, MeasuringTheEmulatedRasterGivesAConsistentScreen) {
  // The figures of the display's own raster depend on how busy the machine
  // is; what they must satisfy does not (the arithmetic is checked exactly
  // on a scripted raster).
  Drawable* subject = OpenSubject(Rect(0, 0, 320, 240));
  // Only orderings and bounds are checked: scanlinemin must not exceed threshold, and threshold
  // must not exceed scanlinemax.
  EXPECT_GE(subject->refreshrate, 1.0);
  EXPECT_GT(subject->vblanklength, 0.0);
  EXPECT_LE(subject->vblanklength, 0.001);
  EXPECT_LE(subject->scanlinemin, subject->threshold);
  EXPECT_LE(subject->threshold, subject->scanlinemax);
  D3DRASTER_STATUS status;
  EXPECT_EQ(subject->rasterstatus(&status), D3D_OK);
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
  // 10,000,000 ticks of 100 ns per second, divided by 60 frames, gives 166666.67.
  EXPECT_DOUBLE_EQ(s->framelength, 166666.66666666666);  // 100-ns units
  EXPECT_EQ(s->viewport, Rect(0, 0, 1920, 1080));
  ASSERT_NE(c->device(), nullptr);
  EXPECT_EQ(c->presentparameters.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
  // 1920 by 1080 fitted into 800 by 600 scales by width to 800 by 450, centred with (600-450)/2 =
  // 75 rows above.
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
  // A NaN zoom gives an empty rect at the control's centre, (400,300).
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
  // With the empty viewport, the mapped point is only shifted by its origin (400,300), so (10,10)
  // becomes (410,310).
  EXPECT_EQ(g->mappoint(Point(10, 10), kControlPlacement), Point(410, 310));
}

TEST_F(ScreenTest, MovingTheControlScreenRefitsOnlyWhenTheRectChanges) {
  OpenSubject(Rect(0, 0, 400, 300));
  Drawable* control = OpenControl(Rect(500, 0, 900, 300));
  auto* g = new PlainGraphic(kOnControlMapped);
  engine->AddGraphic(g);
  Recorder recorder;
  control->attach(&recorder);

  // Passing the control screen's current rect emits no notification at all.
  engine->SetControlScreenRect(control->rect);
  EXPECT_TRUE(recorder.codes.empty()) << "an unchanged rect does nothing";

  engine->SetControlScreenRect(Rect(500, 0, 900, 300 + 100));
  // A taller rect sends codes 1 and 2, which QuadKeeper treats as release and restore, followed by
  // 0. The graphic gets one viewport call.
  EXPECT_EQ(recorder.codes, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(control->presentparameters.BackBufferHeight, 400u);
  // The 400 by 300 subject fits the new 400 by 400 control at full width, centred with (400-300)/2
  // = 50 rows above.
  EXPECT_EQ(control->viewport, Rect(0, 50, 400, 350));
  EXPECT_EQ(g->viewports, 1);

  try {
    // A zero-width rect is refused with an error and does not reach the device.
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
  // Destroying the control screen alone still erases graphics, even one shown only on the subject.
  // The subject screen survives.
  engine->DestroyControlScreen();
  EXPECT_EQ(engine->FindGraphic(id), nullptr);
  EXPECT_EQ(OwnWindowOfClass(L"Pictor Control Screen"), nullptr);
  EXPECT_NE(pictor::SubjectScreen(), nullptr);
  engine->DestroyScreens();
  EXPECT_EQ(pictor::SubjectScreen(), nullptr);
  EXPECT_EQ(OwnWindowOfClass(L"Pictor Subject Screen"), nullptr);
  // The classes are gone too, so a screen can be made again.
  OpenSubject(Rect(0, 0, 200, 100));
  // A fresh subject screen after DestroyScreens needs the window classes to be registered again,
  // so this only works if they were removed.
  EXPECT_NE(pictor::SubjectScreen()->device(), nullptr);
}

TEST_F(ScreenTest, EnumerateDisplaysListsTheActivePaths) {
  ASSERT_FALSE(engine->displays().empty());
  const DisplayInfo& d = engine->displays().front();
  // The test display has one active path at 1280 by 1024, and GetMonitorRect for adapter 0 returns
  // that rect.
  EXPECT_EQ(d.sourceWidth, 1280u);
  EXPECT_EQ(d.sourceHeight, 1024u);
  Rect monitor(1, 1, 0, 0);
  engine->GetMonitorRect(0, &monitor);
  EXPECT_EQ(monitor, Rect(0, 0, 1280, 1024));
  Rect untouched(1, 2, 3, 4);
  // Adapter 7 does not exist, so the output rect is left exactly as it was passed in.
  engine->GetMonitorRect(7, &untouched);
  EXPECT_EQ(untouched, Rect(1, 2, 3, 4));
}

namespace {

// Drops and remakes a quad's default-pool resources as a sprite does.
struct QuadKeeper : Observer {
  explicit QuadKeeper(IDirect3DDevice9* d) : quad(d) {
    std::vector<uint32_t> px(4, 0xFFFF0000);
    // A 2 by 2 texture with every pixel set to the same value, placed at the origin at scale 1 by
    // 1.
    quad.setpixels(Size(2, 2), px.data());
    quad.place(Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), 0, scale);
  }
  void update(Observable*, int code, void*, Observer*) override {
    codes.push_back(code);
    // Code 1 drops the quad's default-pool resources. Code 2 rebuilds them with the same placement
    // it was given at construction.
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
    screen = std::make_unique<ScriptedScreen>(engine->direct3d());
    screen->adapter = 0;
    screen->rect = Rect(0, 0, 160, 120);
    screen->scripted = true;  // a measurement of known figures, at once
    engine->InitD3D(screen.get(), true, false, true);
    screen->scripted = false;
    ASSERT_NE(screen->device(), nullptr);
  }
  // The handle is copied first because screen.reset() destroys the object that holds it. The
  // window is closed only after the device is gone.
  void TearDown() override {
    HWND window = screen->window;
    screen.reset();
    pictor::CloseScreenWindow(window);
    ScreenFixture::TearDown();
  }
  std::unique_ptr<ScriptedScreen> screen;
};

TEST_F(RestoreTest, APresentThatLosesTheDeviceResetsItAndTellsTheGraphics) {
  QuadKeeper keeper(screen->device());
  screen->attach(&keeper);
  // Present fails with DEVICELOST once. The cooperative level then reports lost twice and
  // not-reset once before the device is reset.
  screen->presentresults = {D3DERR_DEVICELOST};
  screen->cooperative = {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
  screen->present();
  EXPECT_EQ(screen->realResets, 1);
  // The observer sees a release followed by a restore, and the quad's vertex buffer exists again
  // afterwards.
  EXPECT_EQ(keeper.codes, (std::vector<int>{1, 2}));
  EXPECT_NE(keeper.quad.vertexbuffer(), nullptr);
  EXPECT_TRUE(screen->cooperative.empty());
  // The device works after the reset.
  screen->clear();
  EXPECT_EQ(screen->device()->TestCooperativeLevel(), D3D_OK);
  screen->detach(&keeper);
}

TEST_F(RestoreTest, RestoreTellsWhetherTheDeviceWasLost) {
  // With nothing scripted, no loss is seen and restore returns true. When DEVICELOST is queued, it
  // returns false.
  EXPECT_TRUE(screen->restore());
  screen->cooperative = {D3DERR_DEVICELOST};
  EXPECT_FALSE(screen->restore());
  // Lost again during the Reset: the loop goes on until a Reset succeeds.
  screen->cooperative = {D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET};
  screen->resets = {D3DERR_DEVICELOST};
  EXPECT_FALSE(screen->restore());
  // Across these calls, the screen's count of real Resets reaches exactly 1.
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
      // Each message names the step that failed and its HRESULT, so a driver error or a failed
      // Reset throws instead of waiting forever.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}
