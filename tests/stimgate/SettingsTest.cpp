// Indices 11 and 12 with the gateway linked into this program, so that a
// test can look at what a code changed in the engine, the screens and the
// touch buffer: kinds and lists of objects, priority, threshold, draw order,
// saved states, the presentation switch, the touch slots, a new engine,
// movie positions, the audio engine's report and choice, image batches,
// and, holding the "input" lock, keys, the cursor and the keyboard reader.
// Media Foundation's headers first: after the audio client's they clash.
#include "MovieFrame.h"

#include "ChildRun.h"
#include "CountingSound.h"
#include "DesktopCursor.h"
#include "FakeAudioEndpoint.h"
#include "Gateway.h"
#include "InjectedMouseLog.h"
#include "MediaBuilder.h"
#include "MexHost.h"
#include "PictorHolder.h"
#include "SettingsHandlers.h"
#include "TempFolder.h"
#include "TouchSlots.h"

#include "Drawable.h"
#include "Graphic.h"
#include "Playable.h"
#include "SpriteGraphic.h"
#include "TouchInput.h"
#include "pictor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace mexhost;

namespace {

// Used for ids that name nothing and for a share that is not a number.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Works on the shared engine holder. Its teardown clears the presentation switch, destroys the
// engine and releases the keyboard, so each test starts with no engine; the engine() == nullptr
// checks rely on that.
class Settings : public ::testing::Test {
 protected:
  Settings() : module(&stimgate::enter) {}
  ~Settings() override {
    stimgate::pictor_holder().presentation_off(false);
    stimgate::pictor_holder().destroy();
    stimgate::release_keyboard();
  }

  // Unlike PropertySession::ok, this checks only success and the API report, not that the inputs
  // stayed intact.
  CallResult ok(int nlhs, std::initializer_list<Array> args) {
    CallResult r = module.call(nlhs, args);
    EXPECT_TRUE(r.ok()) << r.error_text() << r.escaped;
    EXPECT_TRUE(r.report.violations.empty()) << r.report.violations.front();
    return r;
  }
  // Checks the inputs and output slots but not the API report.
  std::string fails(int nlhs, std::initializer_list<Array> args) {
    CallResult r = module.call(nlhs, args);
    EXPECT_TRUE(r.error) << "the call succeeded";
    EXPECT_TRUE(r.inputs_intact);
    EXPECT_TRUE(r.output_slots_intact);
    return r.error_text();
  }
  double make(std::initializer_list<Array> args) { return scalar(ok(1, args).out(0)); }
  // A shape of kind 5 with two colours and a size of 10 × 10.
  double box() { return make({D(2), D(5), D({255, 0, 0, 0, 255, 0}), D({10, 10}), D(1)}); }
  void open_subject() { ok(0, {D(1), D(1), D(0), D({0, 0, 0}), D({0, 0, 160, 120}), L(true)}); }
  // Uses existing(), so it reads null when no call has made an engine and makes none itself.
  pictor* engine() { return stimgate::pictor_holder().existing(); }

  static std::vector<std::string> texts(const mxArray* cell) {
    std::vector<std::string> out;
    for (size_t i = 0; i < mxGetNumberOfElements(cell); ++i) {
      const mxArray* e = mxGetCell(cell, i);
      out.push_back(e ? text(e) : "<none>");
    }
    return out;
  }
  // Reads raw logical data, so the argument must be a logical array.
  static std::vector<bool> logicals(const mxArray* a) {
    std::vector<bool> out;
    for (size_t i = 0; i < mxGetNumberOfElements(a); ++i) out.push_back(mxGetLogicals(a)[i]);
    return out;
  }

  MexModule module;
  // Shared by the CountingSound objects the tests add.
  CountingSound::Counts counts;
};

TEST_F(Settings, KindsAndTheListNameEveryObject) {
  // No id to look up: no engine either.
  CallResult none = ok(2, {D(11), D(1), D({kNaN})});
  EXPECT_EQ(engine(), nullptr);
  EXPECT_EQ(texts(none.out(0)), std::vector<std::string>{"<none>"});

  open_subject();
  const double crossed = make({D(2), D(6), D({255, 0, 0}), D({10, 10}), D(1)});
  const double pie = make({D(2), D(7), D({255, 0, 0}), D({10, 10}), D(0), D(90), D(1)});
  const double text_id = make({D(2), D(9), S("a"), D(1)});
  const double wave = double(engine()->AddSound(new CountingSound(kAudioSound, &counts)));
  const double led = double(engine()->AddSound(new CountingSound(kLedSound, &counts)));
  CallResult r = ok(2, {D(11), D(1), D({crossed, pie, text_id, wave, led, 99, kNaN})});
  // The unknown id 99 gives empty strings and NaN a null cell. Subtypes exist only for the two GDI
  // shapes, and both outputs are 7 × 1 columns.
  EXPECT_EQ(texts(r.out(0)), (std::vector<std::string>{"GDI", "GDI", "TEXT", "WAVE", "LED", "", "<none>"}));
  EXPECT_EQ(texts(r.out(1)), (std::vector<std::string>{"BOX", "PIE", "", "", "", "", "<none>"}));
  EXPECT_EQ(mxGetM(r.out(0)), 7u);
  EXPECT_EQ(mxGetN(r.out(0)), 1u);

  // Code 4 sets the flag that the list's third output reports. The crossed shape, the text and the
  // LED are true, the pie is false, and the untouched wave stays false.
  ok(0, {D(4), D(1), D({crossed, text_id}), L(true)});
  ok(0, {D(4), D(1), D(pie), L(false)});
  ok(0, {D(4), D(2), D(led), L(true)});
  CallResult list = ok(3, {D(11), D(2)});
  // The list is a column in creation order.
  EXPECT_EQ(doubles(list.out(0)), (std::vector<double>{crossed, pie, text_id, wave, led}));
  EXPECT_EQ(texts(list.out(1)), (std::vector<std::string>{"GDI", "GDI", "TEXT", "WAVE", "LED"}));
  EXPECT_EQ(logicals(list.out(2)), (std::vector<bool>{true, false, true, false, true}));
  EXPECT_EQ(mxGetN(list.out(0)), 1u);
}

TEST_F(Settings, BoostingReportsTheFlagAndThePriorityClass) {
  // The cases run in order and the state carries over. The third case has no input, so it reports
  // the true set by the second without changing it.
  struct Case {
    std::vector<double> input;  // empty: no input
    bool boosted;
    double priority_class;
  } cases[] = {{{}, false, 2}, {{1}, true, 5}, {{}, true, 5}, {{0}, false, 2}};
  for (const Case& c : cases) {
    CallResult r = c.input.empty() ? ok(2, {D(11), D(4)}) : ok(2, {D(11), D(4), L(c.input[0] != 0)});
    EXPECT_EQ(mxIsLogicalScalarTrue(r.out(0)), c.boosted);
    EXPECT_EQ(scalar(r.out(1)), c.priority_class);
  }
}

TEST_F(Settings, TheThresholdIsAShareOfTheScanLinesWithoutRoundingAndClamped) {
  // Without a subject screen nothing happens, and no engine is made.
  ok(0, {D(11), D(6), D(0.5)});
  EXPECT_EQ(engine(), nullptr);
  open_subject();
  Drawable& s = *pictor::SubjectScreen();
  s.scanlinemin = 10;
  s.scanlinemax = 1010;
  // The expected values follow min + share × (max − min), with min 10 and max 1010. 0.5 gives 10 +
  // 500 = 510 and −0.001 gives 9. A share of 0 or NaN gives 0, −2 falls below zero and gives 0,
  // and 1e12 clamps to the uint32 maximum.
  struct Case {
    double share;
    uint32_t threshold;
  } cases[] = {{0.5, 510}, {0.9, 910}, {0, 0}, {kNaN, 0}, {-2, 0}, {1e12, 0xFFFFFFFFu}, {-0.001, 9}};
  for (const Case& c : cases) {
    // Reset to 123 each time, so each case shows only its own write.
    s.threshold = 123;
    ok(0, {D(11), D(6), D(c.share)});
    EXPECT_EQ(s.threshold, c.threshold) << c.share;
  }
}

TEST_F(Settings, DrawOrderAndSavedStatesReachEveryGraphic) {
  // Code 7 sets the engine's reverse-draw flag both ways.
  ok(0, {D(11), D(7), L(true)});
  EXPECT_TRUE(engine()->reversedraw());
  ok(0, {D(11), D(7), L(false)});
  EXPECT_FALSE(engine()->reversedraw());

  const double a = box(), b = box();
  // The column-major 2 × 2 matrix puts a at (10, 20) and b at (30, 40) before code 8 saves. After
  // the second move, code 9 must restore those places.
  ok(0, {D(5), D({a, b}), Matrix(2, 2, {10, 30, 20, 40})});
  ok(0, {D(11), D(8)});
  ok(0, {D(5), D({a, b}), Matrix(1, 2, {0, 0})});
  ok(0, {D(11), D(9)});
  auto origin = [&](double id) { return dynamic_cast<SpriteGraphic*>(engine()->FindGraphic(uint64_t(id)))->origin(); };
  EXPECT_EQ(origin(a).x, 10);
  EXPECT_EQ(origin(a).y, 20);
  EXPECT_EQ(origin(b).x, 30);
  EXPECT_EQ(origin(b).y, 40);
}

TEST_F(Settings, PresentationSwitchAndANewEngine) {
  // Without an input, code 10 reports the switch and makes no engine. A logical input sets the
  // switch and returns the new value.
  CallResult r = ok(1, {D(11), D(10)});
  EXPECT_FALSE(mxIsLogicalScalarTrue(r.out(0)));
  EXPECT_EQ(engine(), nullptr) << "reading the switch makes no engine";
  EXPECT_TRUE(mxIsLogicalScalarTrue(ok(1, {D(11), D(10), L(true)}).out(0)));
  EXPECT_TRUE(mxIsLogicalScalarTrue(ok(1, {D(11), D(10)}).out(0)));
  EXPECT_EQ(engine(), nullptr);
  // Switched off, a flip only tells the time.
  CallResult flip = ok(2, {D(9), D(1), D(1)});
  ASSERT_TRUE(flip.out(0));
  EXPECT_TRUE(mxIsDouble(flip.out(0)));
  // The second output stays null.
  EXPECT_EQ(flip.out(1), nullptr);
  EXPECT_EQ(engine(), nullptr) << "nothing was presented";

  const double id = box();
  // Code 12 makes a new engine. The box made before is not in it, and the switch reads false
  // again.
  ok(0, {D(11), D(12)});
  ASSERT_NE(engine(), nullptr);
  EXPECT_EQ(engine()->FindGraphic(uint64_t(id)), nullptr) << "the objects went with the old engine";
  EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(11), D(10)}).out(0)));
}

TEST_F(Settings, TouchSlotCountsAreBoundedAndEverySlotIsFreed) {
  stimgate::TouchSlots& slots = stimgate::touch_slots();
  // Expected: 0 gives 1 slot, 25 is capped at 10, −1 gives 10.
  struct Case {
    double count;
    size_t slots;
  } cases[] = {{0, 1}, {3, 3}, {25, 10}, {-1, 10}, {10, 10}};
  for (const Case& c : cases) {
    // All ten slots are filled with non-zero values first. The checks below therefore show every
    // slot cleared, including those beyond the new count.
    for (size_t k = 0; k < 10; ++k) slots.write(k, int32_t(k + 1), 5, 6);
    ok(0, {D(11), D(11), D(c.count)});
    EXPECT_EQ(slots.slotcount(), c.slots) << c.count;
    for (size_t k = 0; k < 10; ++k) {
      EXPECT_EQ(slots.x(k), 0x7FFFFFFF);
      EXPECT_EQ(slots.y(k), 0x7FFFFFFF);
      EXPECT_EQ(slots.contact(k), 0);
    }
  }
  EXPECT_EQ(engine(), nullptr);
}

TEST_F(Settings, MoviePositionsAndLoopingOfMoviesOnly) {
  TempFolder folder;
  MediaBuilder::Movie m;
  m.frames = 10;
  const std::string path = folder.path("m.avi");
  ASSERT_TRUE(WriteFileBytes(path, MediaBuilder::Avi(m)));
  const double streamed = make({D(2), D(2), S(path), D(1), D(1)});
  const double in_memory = make({D(2), D(2), D({4, 4}), D(0.04), D(1)});
  const double other = box();
  // The streamed movie is sought to 0.2 s directly, so code 13 has a position to report.
  auto* movie = dynamic_cast<MovieFrame*>(engine()->FindGraphic(uint64_t(streamed)));
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->seek(0.2, true), S_OK);

  // The positions come as a 1 × 5 row. The in-memory movie, the box, the unknown 99 and NaN all
  // give 0 and false.
  CallResult r = ok(2, {D(11), D(13), D({streamed, in_memory, other, 99, kNaN})});
  const std::vector<double> positions = doubles(r.out(0));
  ASSERT_EQ(positions.size(), 5u);
  EXPECT_NEAR(positions[0], 0.2, 1e-6);
  EXPECT_EQ(std::vector<double>(positions.begin() + 1, positions.end()), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(logicals(r.out(1)), (std::vector<bool>{false, false, false, false, false}));
  EXPECT_EQ(mxGetM(r.out(0)), 1u);

  // Frame by frame: the next frame's place among the queued ones, looping.
  movie->framebyframe();
  // The expected 3 is 13 less the 10 frames written, and the looping flag turns true.
  movie->nextframe(13);
  r = ok(2, {D(11), D(13), D({streamed})});
  EXPECT_EQ(scalar(r.out(0)), 3.0);
  EXPECT_TRUE(logicals(r.out(1))[0]);
}

TEST_F(Settings, ImageBatchesDecodeWhatTheyCanAndWarnOnceForTheRest) {
  const auto image = [](uint32_t rgb) { return MediaBuilder::Jpeg(MediaBuilder::Solid(16, 8, rgb)); };
  auto bytes = [](const std::vector<uint8_t>& v) {
    Array a = Numeric(mxUINT8_CLASS, 1, v.size());
    std::copy(v.begin(), v.end(), static_cast<uint8_t*>(mxGetData(a.get())));
    return a;
  };
  // Count 0: an empty batch, no engine.
  CallResult empty = ok(1, {D(11), D(16), D({16, 8, 0}), Cell()});
  // Code 16 takes width, height and count plus a cell of byte arrays, and returns uint8 data of 3
  // × width × height × count. A count of 0 gives a last dimension of 0 and makes no engine.
  ASSERT_TRUE(mxIsUint8(empty.out(0)));
  ASSERT_EQ(mxGetNumberOfDimensions(empty.out(0)), 4u);
  EXPECT_EQ(mxGetDimensions(empty.out(0))[0], 3u);
  EXPECT_EQ(mxGetDimensions(empty.out(0))[1], 16u);
  EXPECT_EQ(mxGetDimensions(empty.out(0))[2], 8u);
  EXPECT_EQ(mxGetDimensions(empty.out(0))[3], 0u);
  EXPECT_EQ(engine(), nullptr);

  const std::vector<uint8_t> red = image(0xFF0000), blue = image(0x0000FF);
  const std::vector<uint8_t> truncated(red.begin(), red.begin() + red.size() / 2);
  const std::vector<uint8_t> png = MediaBuilder::Png(MediaBuilder::Solid(16, 8, 0x00FF00));
  const std::vector<uint8_t> junk = MediaBuilder::Garbage(300);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* middle;
  } cases[] = {{"good", &blue}, {"junk", &junk}, {"truncated", &truncated}, {"png", &png}};
  for (const Case& c : cases) {
    CallResult r = ok(1, {D(11), D(16), D({16, 8, 3}), Cell(bytes(red), bytes(*c.middle), bytes(blue))});
    ASSERT_TRUE(mxIsUint8(r.out(0))) << c.name;
    const uint8_t* p = static_cast<const uint8_t*>(mxGetData(r.out(0)));
    // 16 × 8 pixels of 3 bytes each: 384 bytes per image.
    const size_t image_bytes = 16 * 8 * 3;
    ASSERT_EQ(mxGetNumberOfElements(r.out(0)), 3 * image_bytes);
    // Blue, green, red: image 1 red, image 3 blue.
    EXPECT_NEAR(p[2], 255, 3) << c.name;
    EXPECT_NEAR(p[0], 0, 3) << c.name;
    // p[2 * image_bytes] is the first byte of image 3, its blue.
    EXPECT_NEAR(p[2 * image_bytes], 255, 3) << c.name;
    EXPECT_NEAR(p[2 * image_bytes + 2], 0, 3) << c.name;
    // Only the all-JPEG batch has no warning and a blue second image.
    if (c.middle == &blue) {
      EXPECT_TRUE(r.warnings.empty()) << c.name;
      EXPECT_NEAR(p[image_bytes], 255, 3);
      continue;
    }
    // A middle entry that does not decode as JPEG gives exactly one warning, whether it is junk,
    // half a JPEG or a PNG. Images 1 and 3 still decode.
    ASSERT_EQ(r.warnings.size(), 1u) << c.name;
    EXPECT_EQ(r.warnings[0].message.rfind("pictor::DecodeJPEG, ", 0), 0u) << r.warnings[0].message;
    EXPECT_NE(r.warnings[0].message.find("(code: 0x"), std::string::npos) << r.warnings[0].message;
  }
  // Fewer cells than images, or cells that are not bytes: refused.
  EXPECT_FALSE(fails(1, {D(11), D(16), D({16, 8, 2}), Cell(bytes(red))}).empty());
  // A cell of doubles, and then bytes not wrapped in a cell, are refused as well.
  EXPECT_FALSE(fails(1, {D(11), D(16), D({16, 8, 1}), Cell(D({1, 2, 3}))}).empty());
  EXPECT_FALSE(fails(1, {D(11), D(16), D({16, 8, 1}), bytes(red)}).empty());
}

// The audio engine's report and choice on fake endpoints, in a process of
// its own: the fakes must stand in before anything enumerates devices.
class AudioEngineInChild : public Settings {
 protected:
  void SetUp() override {
    if (!childrun::in_child()) GTEST_SKIP() << "runs in a child process of AudioEngineReport";
    // A Western European user: a device name read in that code page instead
    // of as UTF-8 comes back garbled.
    mxhost_locale_code_page(1252);
  }
  // Destroys the engine before the audio engine.
  void TearDown() override {
    stimgate::pictor_holder().destroy();
    DeleteAudioEngine();
  }
};

TEST_F(AudioEngineInChild, ReportsAndChoices) {
  FakeEndpoint unnamed;
  unnamed.name = L"";
  unnamed.accepted = {{1, 2, 16, 44100}, {1, 2, 24, 48000}};
  FakeEndpoint second;
  second.id = L"{0.0.0.00000000}.{second}";
  second.name = L"Lautsprecher (Realtek\u00AE Audio)";
  // The unnamed fake lists the two formats used in exclusive mode below; the second fake has its
  // own id and a non-ASCII name.
  FakeAudioEndpoints fake({unnamed, second});
  ASSERT_TRUE(fake.registered());

  // With no choice made, the first three outputs are 1 and the device and format read as defaults.
  // The last output is a struct whose first field is Driver, and its NumWasapiDevice counts the
  // two fakes.
  CallResult r = ok(6, {D(11), D(14)});
  EXPECT_EQ(scalar(r.out(0)), 1.0);
  EXPECT_EQ(scalar(r.out(1)), 1.0);
  EXPECT_EQ(scalar(r.out(2)), 1.0);
  EXPECT_EQ(text(r.out(3)), "Default playback device");
  EXPECT_EQ(text(r.out(4)), "Default playback format");
  EXPECT_EQ(scalar(mxGetField(r.out(5), 0, "NumWasapiDevice")), 2.0);
  EXPECT_EQ(mxGetFieldNameByNumber(r.out(5), 0), std::string("Driver"));

  // Shared mode on the second device: its mix format (48 kHz float stereo).
  ok(0, {D(11), D(14), D(2), D(2), D(0)});
  r = ok(5, {D(11), D(14)});
  EXPECT_EQ(scalar(r.out(0)), 2.0);
  EXPECT_EQ(scalar(r.out(1)), 2.0);
  ASSERT_TRUE(mxIsCell(r.out(3)));
  // The unnamed endpoint gives an empty string, and the other name must come back intact as UTF-8.
  EXPECT_EQ(texts(r.out(3)), (std::vector<std::string>{"", "Lautsprecher (Realtek\xC2\xAE Audio)"}));
  EXPECT_EQ(text(r.out(4)), "2 Ch, Float, 48000 Hz, 10 ms");

  // Exclusive mode on the first: one text per format; 0s keep choices.
  ok(0, {D(11), D(14), D(3), D(1), D(2)});
  // The 3, 1, 2 call just before picks the first device, and this 0, 0, 0 must keep that choice.
  // The report then reads 3, 1, 2 and lists one text per format the first fake accepts.
  ok(0, {D(11), D(14), D(0), D(0), D(0)});
  r = ok(5, {D(11), D(14)});
  EXPECT_EQ(scalar(r.out(0)), 3.0);
  EXPECT_EQ(scalar(r.out(1)), 1.0);
  EXPECT_EQ(scalar(r.out(2)), 2.0);
  EXPECT_EQ(texts(r.out(4)), (std::vector<std::string>{"2 Ch, 16 bits, 44100 Hz, 3 ms", "2 Ch, 24 bits, 48000 Hz, 3 ms"}));

  // Two values after the code are refused with the count message.
  EXPECT_EQ(fails(0, {D(11), D(14), D(1), D(1)}), "The number of arguments is incorrect!");
}

// Passes only when the child run of the AudioEngineInChild tests returns 0.
TEST(AudioEngine, Report) { EXPECT_EQ(childrun::run_tests("AudioEngineInChild.*", 240000), 0); }

// Keys, the cursor and touches: the desktop's input, under the "input" lock.
class InputSettings : public Settings {
 protected:
  // Sends one real key event for vk with its mapped scan code: a press when down is true, a
  // release otherwise. The event acts on the desktop's keyboard.
  static void Key(WORD vk, bool down) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
  }
  // Code 3's flag for a single key.
  bool key_down(double vk) { return logicals(ok(1, {D(11), D(3), D({vk})}).out(0))[0]; }
};

TEST_F(InputSettings, KeyStatesFollowTheKeyboard) {
  Key('A', true);
  // Code 3 returns one flag per key asked: A pressed, B not. An empty list gives an empty result.
  CallResult r = ok(1, {D(11), D(3), D({'A', 'B'})});
  EXPECT_EQ(logicals(r.out(0)), (std::vector<bool>{true, false}));
  Key('A', false);
  EXPECT_FALSE(key_down('A'));
  EXPECT_TRUE(logicals(ok(1, {D(11), D(3), Empty()}).out(0)).empty());
}

TEST_F(InputSettings, TheCursorMovesToAPositionOrTheSubjectCentre) {
  // A two-element input moves the cursor there. A one-element input moves it only when a subject
  // screen exists, and then to that screen's centre. An empty input is refused.
  ok(0, {D(11), D(5), D({200, 100})});
  EXPECT_TRUE(CursorSettlesAt(200, 100));
  // One element without a subject screen: nothing.
  ok(0, {D(11), D(5), D(5)});
  EXPECT_TRUE(CursorSettlesAt(200, 100));
  open_subject();
  ok(0, {D(11), D(5), D(5)});
  const Point centre = pictor::SubjectScreen()->rect.center();
  EXPECT_TRUE(CursorSettlesAt(centre.x, centre.y));
  EXPECT_FALSE(fails(0, {D(11), D(5), Empty()}).empty());
}

TEST_F(InputSettings, APointerDownDrivesTheMouseOnlyWhenAsked) {
  open_subject();
  HWND window = pictor::SubjectScreen()->window;
  // Posts the pointer message to the subject window, then pumps messages with code 209 so the
  // message is handled before the checks.
  auto pointer = [&](UINT message, int id, int x, int y) {
    PostMessageW(window, message, WPARAM(id), MAKELPARAM(x, y));
    ok(0, {D(1), D(209), D(1)});
  };
  // Ten touch slots are set up before any pointer arrives.
  stimgate::touch_slots().reset(10);
  InjectedMouseLog mouse;
  ASSERT_TRUE(mouse.hooked());
  pointer(WM_POINTERDOWN, 4, 300, 150);
  pointer(WM_POINTERUP, 4, 300, 150);
  EXPECT_TRUE(mouse.events().empty()) << "not asked yet";
  // Code 15 with true makes touches drive the mouse, and false turns that off again.
  ok(0, {D(11), D(15), L(true)});
  EXPECT_TRUE(TouchInput::drivesmouse());
  pointer(WM_POINTERDOWN, 4, 300, 150);
  POINT at{};
  // The injected press must land within 2 pixels of the touch.
  ASSERT_TRUE(mouse.find(WM_LBUTTONDOWN, at));
  EXPECT_NEAR(at.x, 300, 2);
  EXPECT_NEAR(at.y, 150, 2);
  pointer(WM_POINTERUP, 4, 300, 150);
  EXPECT_TRUE(mouse.find(WM_LBUTTONUP, at));
  ok(0, {D(11), D(15), L(false)});
  EXPECT_FALSE(TouchInput::drivesmouse());
}

TEST_F(InputSettings, TheKeyboardReaderGivesKeyPressesThenNothing) {
  // Flushing first opens the reader.
  ok(0, {D(12), D(3)});
  Key('A', true);
  Key('A', false);
  Key(VK_F12, true);
  Key(VK_F12, false);
  std::vector<double> keys;
  // Polls code 4 for up to 30 s of tick count, sleeping 10 ms whenever nothing is queued, and
  // stops at the value expected for F12.
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (GetTickCount64() < deadline) {
    CallResult r = ok(1, {D(12), D(4)});
    if (mxIsEmpty(r.out(0))) {
      Sleep(10);
      continue;
    }
    keys.push_back(scalar(r.out(0)));
    if (keys.back() == 0x58) break;
  }
  // Two presses and two releases yield exactly two values, so the releases add nothing.
  EXPECT_EQ(keys, (std::vector<double>{30, 0x58}));
  // Once drained, the reader gives a 0 × 0 double rather than a null output.
  CallResult after = ok(1, {D(12), D(4)});
  ASSERT_TRUE(after.out(0));
  EXPECT_TRUE(mxIsDouble(after.out(0)));
  EXPECT_EQ(mxGetM(after.out(0)), 0u);
  EXPECT_EQ(mxGetN(after.out(0)), 0u);
  // Codes 2 and 1 and the unknown 99 must all succeed.
  ok(0, {D(12), D(2)});
  ok(0, {D(12), D(1)});
  ok(0, {D(12), D(99)});
}

}  // namespace
