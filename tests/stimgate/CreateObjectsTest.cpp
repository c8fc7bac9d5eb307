// Index 2's bitmaps, movies, lines, WASAPI sounds and LED objects through
// the module in the MATLAB test host, with the stand-in LED driver beside
// acqcore (its sidecar names the log the tests read); bad inputs of the new
// types and of indices 11 and 12 refused cleanly; a new engine and an
// unload while a movie decodes and a sound plays.
#include "ChildRun.h"
#include "FakeAudioEndpoint.h"
#include "MediaBuilder.h"
#include "StimulusSession.h"
#include "TempFolder.h"
#include "WavBuilder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

using namespace mexhost;
using namespace gatewayfake;

namespace {

// NaN and infinity go into sizes, frame times, line types and capacities, where the module must
// refuse them or, for line types, still accept them.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// kGrey is the background every test opens its subject with, so a captured pixel equal to kGrey
// means nothing was drawn there.
const Rgb kGrey{50, 50, 50}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

#ifdef _WIN64
// The sidecar's file name carries this word, chosen by the build's bitness, so each build's driver
// finds its own sidecar.
const wchar_t kWord[] = L"x64";
#else
const wchar_t kWord[] = L"x86";
#endif

// The sidecar points the driver at this log, and ReadLedLog reads the same path back to check
// opens and destructions.
std::wstring LedLog() { return program_folder() + L"\\led_create.log"; }

// The stand-in driver's sidecar: two devices, the second failing to open.
void WriteLedSidecar() {
  // Two devices are listed and the second is marked to fail on open, which lets one test see both
  // a success and a failed open.
  const std::wstring text = L"[led]\r\ndevices=LED Array A|LED Array B\r\nopenfailure=LED Array B\r\nlog=" + LedLog() + L"\r\n";
  std::ofstream out(std::filesystem::path(program_folder() + L"\\BlackrockLEDDriver_" + kWord + L".ini"), std::ios::binary);
  // The little-endian UTF-16 byte-order mark goes first because the text that follows is written
  // as raw wchar_t bytes.
  out.write("\xFF\xFE", 2);
  out.write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * sizeof(wchar_t)));
}

// Reads the whole log as narrow bytes; the tests search it for plain ASCII entries and print it
// when a search fails.
std::string ReadLedLog() {
  std::ifstream in{std::filesystem::path(LedLog())};
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Makes a 1-by-(bytes/element) array of class id and copies the raw bytes into it; element must be
// that class's element size and divide bytes, e.g. 8 bytes of uint32 give a 1-by-2 array.
Array Bytes(mxClassID id, const void* data, size_t bytes, size_t element) {
  Array a = Numeric(id, 1, bytes / element);
  std::memcpy(mxGetData(a.get()), data, bytes);
  return a;
}

// Each test opens a 320x240 grey subject; the helpers wrap the module's indices 2 (create, returns
// an id), 5 (place) and 11 with sub-code 2 (list ids).
class Create : public StimulusSession {
 protected:
  // Written once for the suite, before any test creates an LED object, so the driver reads it on
  // its first use.
  static void SetUpTestSuite() { WriteLedSidecar(); }
  void SetUp() override { open_subject(0, 0, 320, 240, kGrey); }

  // ok fails the test unless the call succeeds; the first output is the new object's id as a
  // double.
  double make(std::initializer_list<Array> args) { return scalar(ok(1, args).out(0)); }
  // Index 5 with no outputs places the object at the 1-by-2 position [x y].
  void place(double id, double x, double y) { ok(0, {D(5), D(id), Matrix(1, 2, {x, y})}); }
  Picture drawn() {
    draw();
    return capture();
  }
  // Three outputs are requested and only the first, the list of ids, is kept.
  std::vector<double> listed_ids() { return doubles(ok(3, {D(11), D(2)}).out(0)); }

  TempFolder folder;
};

TEST_F(Create, FileBitmapsShowTheirImageWithTheKeyColourTransparent) {
  // Red left half, blue right half.
  MediaBuilder::Image img = MediaBuilder::Solid(20, 10, 0x0000FF);
  // Rows are 20 pixels wide, so y * 20 + x covers columns 0 to 9 of each row, the left half,
  // turning it red.
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 10; ++x) img.pixels[y * 20 + x] = 0xFFFF0000u;
  const std::string path = folder.path("halves.bmp");
  ASSERT_TRUE(WriteFileBytes(path, MediaBuilder::Bmp(img)));

  // The two objects differ only in their key: red makes the red half transparent, black keys
  // nothing here.
  const double keyed = make({D(2), D(1), S(path), D({255, 0, 0}), D(1)});
  const double plain = make({D(2), D(1), S(path), D({0, 0, 0}), D(1)});
  // Centred on x = 50, the 20-pixel-wide image spans x 40 to 59, so x 45 falls in the red half and
  // x 55 in the blue half.
  place(keyed, 50, 50);
  place(plain, 150, 50);
  Picture p = drawn();
  EXPECT_EQ(p.at(45, 50), kGrey) << "the key colour is transparent";
  EXPECT_EQ(p.at(55, 50), kBlue);
  EXPECT_EQ(p.at(145, 50), kRed) << "a zero key keys nothing";
  EXPECT_EQ(p.at(155, 50), kBlue);
}

TEST_F(Create, PixelBitmapsKeyWithThreeChannelsAndKeepAlphaOtherwise) {
  // 2 x 1 pixels as 32-bit BGRA values: red with alpha 0, then green.
  const uint32_t pixels[2] = {0x00FF0000u, 0x0000FF00u};
  // Shape [1 2 3] is height 1, width 2, three channels: alpha is ignored and the green key hides
  // the second pixel; shape [1 2 4] keeps each pixel's alpha.
  const double keyed = make({D(2), D(1), D({1, 2, 3}), Bytes(mxUINT32_CLASS, pixels, 8, 4), D({0, 255, 0}), D(1)});
  const double alpha = make({D(2), D(1), D({1, 2, 4}), Bytes(mxUINT32_CLASS, pixels, 8, 4), D({0, 0, 0}), D(1)});
  // Centred on the given place: the two pixels land at x - 1 and x.
  place(keyed, 100, 100);
  // At x = 200 the red pixel with alpha 0 lands at 199 and must leave the background showing.
  place(alpha, 200, 100);
  Picture p = drawn();
  EXPECT_EQ(p.at(99, 100), kRed) << "made opaque";
  EXPECT_EQ(p.at(100, 100), kGrey) << "the key is transparent";
  EXPECT_EQ(p.at(199, 100), kGrey) << "alpha 0 kept";
}

TEST_F(Create, BitmapArgumentsAreCountedAndPixelsMustFillTheSize) {
  // Sixteen zero bytes are enough for 2x2 pixels at 4 bytes each; the 12-byte case shows that
  // three channels still take 4 bytes per pixel.
  const uint32_t four[4] = {};
  // Four arguments are one too few and seven are one too many; both get the same counting message.
  EXPECT_EQ(fails(1, {D(2), D(1), S("a.bmp"), D({0, 0, 0})}), "Invalid number of arguments!");
  EXPECT_EQ(fails(1, {D(2), D(1), D({1, 1, 3}), Bytes(mxUINT32_CLASS, four, 4, 4), D({0, 0, 0}), D(1), D(1)}),
            "Invalid number of arguments!");
  struct Case {
    const char* label;
    std::vector<double> shape;
    size_t bytes;
  } cases[] = {{"zero height", {0, 2, 3}, 16}, {"negative width", {2, -2, 3}, 16}, {"too few pixels", {2, 2, 3}, 12},
               {"NaN size", {kNaN, 2, 3}, 16}, {"two numbers", {1, 1}, 16}};
  for (const Case& c : cases) {
    Array shape = Matrix(1, c.shape.size(), c.shape);
    Array data = Bytes(mxUINT8_CLASS, four, c.bytes, 1);
    // The arrays are named so they stay alive while refused gets their raw pointers.
    Array key = D({0, 0, 0}), mask = D(1), index = D(2), type = D(1);
    refused({index.get(), type.get(), shape.get(), data.get(), key.get(), mask.get()}, c.label);
  }
  // A missing file must fail; only the fact of an error is checked, not its text.
  EXPECT_FALSE(fails(1, {D(2), D(1), S(folder.path("missing.bmp")), D({0, 0, 0}), D(1)}).empty());
  // None of the refused attempts may leave an object behind.
  EXPECT_TRUE(listed_ids().empty()) << "nothing was left behind";
}

TEST_F(Create, MoviesFromFilesAndInMemory) {
  MediaBuilder::Movie m;
  const std::string path = folder.path("m.avi");
  ASSERT_TRUE(WriteFileBytes(path, MediaBuilder::Avi(m)));
  // One movie is streamed from the file at 0.2 s per frame; the other is made in memory from the
  // frame size [8 8] at 0.04 s per frame.
  const double streamed = make({D(2), D(2), S(path), D(0.2), D(1)});
  const double in_memory = make({D(2), D(2), D({8, 8}), D(0.04), D(1)});
  // Ids are handed out in order, so the second movie gets the next id.
  EXPECT_EQ(in_memory, streamed + 1);
  CallResult kinds = ok(2, {D(11), D(1), D({streamed, in_memory})});
  EXPECT_EQ(text(mxGetCell(kinds.out(0), 0)), "MOVIE");
  EXPECT_EQ(text(mxGetCell(kinds.out(0), 1)), "MOVIE");
  place(streamed, 100, 100);
  const Rgb first = drawn().at(100, 100);
  // The pixel colour is packed back into 0xRRGGBB for FrameOf, which must map it to frame 0:
  // nothing has advanced the movie before the first draw.
  EXPECT_EQ(MediaBuilder::FrameOf(uint32_t(first.r) << 16 | uint32_t(first.g) << 8 | first.b), 0);

  // A zero frame time and a zero frame dimension are refused with their own messages.
  EXPECT_EQ(fails(1, {D(2), D(2), D({8, 8}), D(0), D(1)}), "MovieGraphic, The time per frame must be positive.");
  EXPECT_EQ(fails(1, {D(2), D(2), D({0, 8}), D(0.04), D(1)}), "MovieGraphic, The frame size must not be zero.");
  EXPECT_FALSE(fails(1, {D(2), D(2), S(folder.path("missing.avi")), D(1), D(1)}).empty());
  EXPECT_EQ(listed_ids(), (std::vector<double>{streamed, in_memory}));
}

TEST_F(Create, LinesClampTheirTypeAndRefuseCapacitiesTheyCannotHold) {
  // Each type, including out-of-range ones and NaN, must still create a line.
  for (double type : {5.0, -2.0, 0.0, 1.0, kNaN}) ok(1, {D(2), D(3), D({255, 0, 0}), D(10), D(type), D(1)});
  const std::string refusal = "LineGraphic, The capacity must be between 1 and ";
  // Each capacity must be refused; rfind(refusal, 0) == 0 checks only the message's prefix, since
  // the upper bound follows it.
  for (double capacity : {0.0, -1.0, 1e12, kNaN, kInf, 0.5})
    EXPECT_EQ(fails(1, {D(2), D(3), D({255, 0, 0}), D(capacity), D(1), D(1)}).rfind(refusal, 0), 0u) << capacity;
  // Only the five lines from the type loop remain; the refused capacities add none.
  EXPECT_EQ(listed_ids().size(), 5u);
}

TEST_F(Create, LedObjectsOpenTheirDeviceOrLeaveNothing) {
  // The log is cleared so every entry checked below comes from this test.
  DeleteFileW(LedLog().c_str());
  const double led = make({D(2), D(12), S("LED Array A")});
  CallResult kinds = ok(2, {D(11), D(1), D(led)});
  EXPECT_EQ(text(mxGetCell(kinds.out(0), 0)), "LED");
  // Device B is listed but marked to fail, while Nowhere is not listed at all; both give the same
  // message form.
  EXPECT_EQ(fails(1, {D(2), D(12), S("LED Array B")}), "Cannot open the LED device LED Array B");
  EXPECT_EQ(fails(1, {D(2), D(12), S("Nowhere")}), "Cannot open the LED device Nowhere");
  EXPECT_EQ(listed_ids(), (std::vector<double>{led}));
  // led2 and led3 are the two failed attempts and must be destroyed; led1, still in use, must not
  // be.
  const std::string log = ReadLedLog();
  EXPECT_NE(log.find("led1 open LED Array A"), std::string::npos) << log;
  EXPECT_NE(log.find("led2 open LED Array B"), std::string::npos) << log;
  EXPECT_NE(log.find("led2 destroyed"), std::string::npos) << log;
  EXPECT_NE(log.find("led3 destroyed"), std::string::npos) << log;
  EXPECT_EQ(log.find("led1 destroyed"), std::string::npos) << log;
  // The ids go on after the failed ones.
  EXPECT_EQ(make({D(2), D(5), D({255, 0, 0}), D({4, 4}), D(1)}), led + 3);
}

// Inputs of the wrong class, size or value: a MATLAB error, nothing read
// past the inputs, nothing changed, and the module still working.
TEST_F(Create, BadInputsAreRefusedCleanly) {
  using Args = std::vector<Array>;
  // Each case builds fresh arrays in a lambda, so its inputs live only for the call that must
  // refuse them.
  std::vector<std::function<Args()>> cases = {
      [] { return Args{}; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(1)); return a; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(1)); a.push_back(Cell(D(1))); a.push_back(Cell(D(1))); a.push_back(D({0, 0, 0})); a.push_back(D(1)); return a; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(1)); a.push_back(D({2, 2, 3})); a.push_back(Cell(D(1))); a.push_back(D({0, 0, 0})); a.push_back(D(1)); return a; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(1)); a.push_back(S("x.bmp")); a.push_back(D({1})); a.push_back(D(1)); return a; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(2)); a.push_back(D({8, 8})); return a; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(2)); a.push_back(D({8})); a.push_back(D(0.04)); a.push_back(D(1)); return a; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(2)); a.push_back(D({8, 8})); a.push_back(D(kNaN)); a.push_back(D(1)); return a; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(2)); a.push_back(D({8, 8})); a.push_back(Empty()); a.push_back(D(1)); return a; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(3)); a.push_back(D({255})); a.push_back(D(4)); a.push_back(D(1)); a.push_back(D(1)); return a; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(3)); a.push_back(D({255, 0, 0})); a.push_back(Cell(D(4))); a.push_back(D(1)); a.push_back(D(1)); return a; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(11)); a.push_back(D({1, 2})); a.push_back(D(44100)); return a; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(11)); return a; },
      [] { Args a; a.push_back(D(2)); a.push_back(D(12)); return a; },
      [] { Args a; a.push_back(D(11)); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(1)); a.push_back(S("ids")); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(1)); a.push_back(Cell(D(1))); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(3)); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(4)); a.push_back(Empty()); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(5)); a.push_back(Empty()); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(6)); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(6)); a.push_back(Empty()); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(7)); a.push_back(Empty()); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(10)); a.push_back(Cell(D(1))); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(11)); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(13)); a.push_back(S("x")); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(14)); a.push_back(D(1)); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(15)); a.push_back(Empty()); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(16)); a.push_back(D({4, 4})); a.push_back(Cell()); return a; },
      [] { Args a; a.push_back(D(11)); a.push_back(D(16)); a.push_back(D({1e6, 1e6, 1e6})); a.push_back(Cell()); return a; },
      [] { Args a; a.push_back(D(12)); return a; },
      [] { Args a; a.push_back(D(12)); a.push_back(Cell(D(4))); return a; },
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    Args args = cases[k]();
    std::vector<const mxArray*> raw;
    for (const Array& a : args) raw.push_back(a.get());
    // The index goes into the label, so a failure names the case that was accepted.
    refused(raw, "case " + std::to_string(k));
  }
  EXPECT_TRUE(listed_ids().empty());
  // The first successful create still gets id 1, so the refused cases used up no ids.
  EXPECT_EQ(make({D(2), D(5), D({255, 0, 0}), D({4, 4}), D(1)}), 1.0) << "the module still works";
}

// WASAPI sounds on a fake endpoint, which must stand in before anything
// lists the devices: in a child process.
class WasapiInChild : public Create {
 protected:
  // Outside the child the test is skipped; Create::SetUp is not called, so these tests open no
  // subject.
  void SetUp() override {
    if (!childrun::in_child()) GTEST_SKIP() << "runs in a child process of WasapiSounds";
  }
};

TEST_F(WasapiInChild, SoundsFromFilesAndSamplesPlayOnTheEndpoint) {
  FakeEndpoint speakers;
  // The fake endpoint is registered before any module call in this process lists the devices.
  FakeAudioEndpoints fake({speakers});
  ASSERT_TRUE(fake.registered());
  // Stereo, 48000 Hz, 16-bit; the tone has 4800 frames, a tenth of a second.
  const WAVEFORMATEX f = WavBuilder::Pcm(2, 48000, 16);
  const std::string path = folder.path("tone.wav");
  ASSERT_TRUE(WavBuilder().fmt(f, 16).data(WavBuilder::Tone(f, 4800)).write(path));
  ok(0, {D(11), D(14), D(2), D(1), D(1)});
  const double from_file = make({D(2), D(11), S(path)});
  // A 2-by-4800 single matrix of 0.25, given at 48000 Hz, is the same length as the file's tone.
  std::vector<float> samples(2 * 4800, 0.25f);
  const double from_samples = make({D(2), D(11), Numeric(mxSINGLE_CLASS, 2, 4800, samples.data()), D(48000)});
  EXPECT_EQ(from_samples, from_file + 1);
  CallResult kinds = ok(2, {D(11), D(1), D({from_file, from_samples})});
  EXPECT_EQ(text(mxGetCell(kinds.out(0), 0)), "WAVE");
  EXPECT_EQ(text(mxGetCell(kinds.out(0), 1)), "WAVE");
  // Index 10 with true on the sample sound; the loop below then waits for the endpoint to receive
  // audio.
  ok(0, {D(10), D(from_samples), L(true)});
  // The record is read under its lock because the sound's thread fills it while playing.
  const auto rendered = [&] {
    std::lock_guard<std::mutex> hold(fake.endpoints()[0].record->lock);
    return fake.endpoints()[0].record->rendered.size();
  };
  // The loop polls every 10 ms and gives up after 30 seconds.
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (rendered() == 0 && GetTickCount64() < deadline) Sleep(10);
  EXPECT_GT(rendered(), 0u);
  ok(0, {D(10), D(from_samples), L(false)});
  module.unload();  // the sounds' threads end before the fake goes
}

// A new engine, and the module's unload, while a looping movie decodes
// and a sound plays: both end, in a child with a time limit.
class EndingInChild : public Create {
 protected:
  // The movie has 50 frames and the tone 441000 frames at 44100 Hz, ten seconds, so both are still
  // busy when the test body runs.
  void SetUp() override {
    if (!childrun::in_child()) GTEST_SKIP() << "runs in a child process of EndingWhileBusy";
    Create::SetUp();
    MediaBuilder::Movie m;
    m.frames = 50;
    const std::string movie = folder.path("long.avi");
    ASSERT_TRUE(WriteFileBytes(movie, MediaBuilder::Avi(m)));
    const WAVEFORMATEX f = WavBuilder::Pcm(2, 44100, 16);
    const std::string sound = folder.path("long.wav");
    ASSERT_TRUE(WavBuilder().fmt(f, 16).data(WavBuilder::Tone(f, 44100 * 10)).write(sound));
    const double id = make({D(2), D(2), S(movie), D(0.2), D(1)});
    const double tone = make({D(2), D(10), S(sound)});
    ok(0, {D(10), D(tone), L(true)});
    // Twenty draws get decoding under way before the engine is replaced or the module unloaded.
    for (double r = 0; r < 20; ++r) draw(r);
    (void)id;
  }
};

TEST_F(EndingInChild, ANewEngine) {
  // After index 11 with sub-code 12 no ids remain, and a subject must be opened again before
  // drawing.
  ok(0, {D(11), D(12)});
  EXPECT_TRUE(listed_ids().empty());
  open_subject(0, 0, 320, 240, kGrey);
  EXPECT_EQ(drawn().at(10, 10), kGrey);
}

TEST_F(EndingInChild, UnloadingTheModule) {
  module.unload();
  EXPECT_FALSE(module.loaded());
}

// Runs the matching tests in a child process with 240000 as the time limit; a zero result means
// they all passed.
TEST(CreateIsolated, WasapiSounds) { EXPECT_EQ(childrun::run_tests("WasapiInChild.*", 240000), 0); }
TEST(CreateIsolated, EndingWhileBusy) {
  // Each ending runs in its own child, so a hang or crash in one does not hide the other.
  for (const char* name : {"EndingInChild.ANewEngine", "EndingInChild.UnloadingTheModule"})
    EXPECT_EQ(childrun::run_tests(name, 240000), 0) << name;
}

}  // namespace
