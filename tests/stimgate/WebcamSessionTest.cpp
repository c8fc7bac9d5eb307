// Webcam frames end to end: a script creates a task on a fake camera
// through the gateway, captures and reads its frames with the webcam
// frames job, and lets it go while frames arrive.
#include "ChildRun.h"
#include "FakeCamera.h"
#include "GatewaySession.h"

#include <windows.h>

#include <cstring>
#include <memory>

using namespace mexhost;
using namespace gatewayfake;
using fakecamera::Camera;
using fakecamera::SentFrame;

namespace {

using Bytes = std::vector<uint8_t>;

class WebcamSession : public GatewaySession {
 protected:
  std::shared_ptr<Camera> camera = std::make_shared<Camera>(L"Fake Camera");
  std::unique_ptr<fakecamera::Registration> registration;

  // Lists the camera before the script's first acquisition call makes the
  // manager, and makes task 1 on it.
  void list(std::vector<fakecamera::Format> formats) {
    camera->formats = std::move(formats);
    registration = std::make_unique<fakecamera::Registration>(std::vector<std::shared_ptr<Camera>>{camera});
    ASSERT_TRUE(registration->ok()) << registration->failure();
    ok(0, {D(21), D(1), S("webcam"), S("0"), D(kAI), U64(1)});
  }
  void TearDown() override {
    module.unload();  // the manager and its graphs go first
    registration.reset();
  }

  CallResult ai(int nlhs, double code) { return ok(nlhs, {D(22), D(code), S("webcam"), S("0"), U64(1)}); }
  void property(const char* name, Array value) {
    std::vector<const mxArray*> args;
    Array parts[] = {D(25), S("webcam"), S("0"), D(kAI), U64(1), S(name)};
    for (Array& a : parts) args.push_back(a.get());
    args.push_back(value.get());
    CallResult r = module.call(0, args);
    ASSERT_TRUE(r.ok()) << name << ": " << r.error_text();
  }
  CallResult frames(double job) { return ok(1, {D(28), S("webcam"), S("0"), U64(1), D(job)}); }
  CallResult frames(double job, double n) { return ok(1, {D(28), S("webcam"), S("0"), U64(1), D(job), D(n)}); }
  void capture(size_t n) { ASSERT_TRUE(camera->deliver(n)); }

  // The frames of a webcam frames structure, as bytes, and their times.
  struct Read {
    std::string format;
    std::vector<double> size, times;
    std::vector<Bytes> frames;
    bool flip = false;
  };
  static Read read(const CallResult& r) {
    Read out;
    const mxArray* s = r.out(0);
    if (!s || !mxIsStruct(s)) {
      ADD_FAILURE() << "no structure";
      return out;
    }
    out.format = text(mxGetField(s, 0, "Format"));
    out.size = doubles(mxGetField(s, 0, "Size"));
    out.times = doubles(mxGetField(s, 0, "Time"));
    out.flip = mxIsLogicalScalarTrue(mxGetField(s, 0, "VerticalFlip"));
    const mxArray* f = mxGetField(s, 0, "Frame");
    if (mxIsCell(f)) {
      EXPECT_EQ(mxGetN(f), mxGetNumberOfElements(f) ? 1u : mxGetN(f));
      for (size_t k = 0; k < mxGetNumberOfElements(f); ++k) {
        const mxArray* row = mxGetCell(f, k);
        EXPECT_TRUE(mxIsUint8(row));
        const uint8_t* p = static_cast<const uint8_t*>(mxGetData(row));
        out.frames.emplace_back(p, p + mxGetNumberOfElements(row));
      }
    } else {
      EXPECT_TRUE(mxIsUint16(f));
      const size_t count = mxGetNumberOfDimensions(f) == 3 ? mxGetDimensions(f)[2] : (mxIsEmpty(f) ? 0 : 1);
      const size_t bytes = count ? mxGetNumberOfElements(f) * 2 / count : 0;
      const uint8_t* p = static_cast<const uint8_t*>(mxGetData(f));
      for (size_t k = 0; k < count; ++k) out.frames.emplace_back(p + k * bytes, p + (k + 1) * bytes);
    }
    EXPECT_EQ(out.times.size(), out.frames.size());
    return out;
  }

  // The frames the camera sent, numbers first to end.
  std::vector<SentFrame> sent(size_t first, size_t end) {
    const std::vector<SentFrame> all = camera->sent();
    EXPECT_LE(end, all.size());
    return std::vector<SentFrame>(all.begin() + first, all.begin() + std::min(end, all.size()));
  }

  // What the read must hold of the sent frames.
  static void expect_frames(const Read& r, const std::vector<SentFrame>& sent, bool mjpeg, bool flip = false) {
    ASSERT_EQ(r.frames.size(), sent.size());
    for (size_t k = 0; k < sent.size(); ++k) {
      EXPECT_DOUBLE_EQ(r.times[k], sent[k].time) << k;
      EXPECT_EQ(r.frames[k], mjpeg ? sent[k].bytes : fakecamera::KeptPixels(sent[k], flip)) << k;
    }
  }
};

// Every job in the 16-bit form: frames of an odd width, whose rows the
// camera pads, read back as the pixels and times it sent.
TEST_F(WebcamSession, TheFiveJobsInTheRgb565Form) {
  list({fakecamera::Rgb565(5, 3)});
  ai(0, 1);
  capture(4);

  Read peek = read(frames(2, 2));
  EXPECT_EQ(peek.format, "RGB565");
  EXPECT_EQ(peek.size, (std::vector<double>{5, 3}));
  EXPECT_FALSE(peek.flip);
  expect_frames(peek, sent(2, 4), false);
  expect_frames(read(frames(3)), sent(3, 4), false);

  EXPECT_EQ(scalar(ai(1, 12).out(0)), 4);  // front marker
  EXPECT_EQ(scalar(ai(1, 13).out(0)), 4);  // back marker
  capture(2);
  CallResult front = frames(4);
  expect_frames(read(front), sent(4, 6), false);
  EXPECT_EQ(scalar(mxGetField(front.out(0), 0, "SamplesFromMarker")), 0);
  capture(1);
  front = frames(4);
  expect_frames(read(front), sent(6, 7), false);
  EXPECT_EQ(scalar(mxGetField(front.out(0), 0, "SamplesFromMarker")), 2);
  EXPECT_EQ(mxGetField(frames(2).out(0), 0, "SamplesFromMarker"), nullptr);  // job 4 only

  expect_frames(read(frames(5)), sent(0, 4), false);  // up to the back marker
  EXPECT_EQ(scalar(ai(1, 8).out(0)), 3);
  expect_frames(read(frames(1, 2)), sent(4, 6), false);
  EXPECT_EQ(scalar(ai(1, 8).out(0)), 1);
  EXPECT_EQ(fails(1, {D(28), S("webcam"), S("0"), U64(1), D(1), D(2)}),
            "More samples requested than available. See SamplesAvailable.");
  EXPECT_EQ(fails(1, {D(28), S("webcam"), S("0"), U64(1), D(1), D(0)}), "SAMPLES must be a scalar value greater than 0.");
  expect_frames(read(frames(1)), sent(6, 7), false);
  EXPECT_TRUE(read(frames(1)).frames.empty());
  EXPECT_EQ(scalar(ai(1, 7).out(0)), 7);  // the records stay

  // Flipped frames, and a flush of what is left.
  property("VerticalFlip", D(1));
  capture(2);
  Read flipped = read(frames(2));
  EXPECT_TRUE(flipped.flip);
  expect_frames(flipped, sent(7, 9), false, true);
  ok(0, {D(22), D(10), S("webcam"), S("0"), U64(1), L(false)});
  EXPECT_EQ(scalar(ai(1, 8).out(0)), 0);
  EXPECT_TRUE(read(frames(2)).frames.empty());
  ai(0, 2);
  EXPECT_EQ(fails(1, {D(28), S("webcam"), S("0"), U64(1), D(6)}), "Unknown job number!!!");
}

TEST_F(WebcamSession, TheFiveJobsInTheMjpegForm) {
  list({fakecamera::Mjpg(32, 24)});
  ai(0, 1);
  capture(3);
  Read all = read(frames(2));
  EXPECT_EQ(all.format, "MJPEG");
  EXPECT_EQ(all.size, (std::vector<double>{32, 24}));
  expect_frames(all, sent(0, 3), true);
  EXPECT_NE(all.frames[0].size(), all.frames[1].size());  // each of its own size
  expect_frames(read(frames(3)), sent(2, 3), true);

  ai(0, 12);
  ai(0, 13);
  capture(2);
  CallResult front = frames(4);
  expect_frames(read(front), sent(3, 5), true);
  EXPECT_EQ(scalar(mxGetField(front.out(0), 0, "SamplesFromMarker")), 0);
  expect_frames(read(frames(5)), sent(0, 3), true);
  expect_frames(read(frames(1, 1)), sent(3, 4), true);
  expect_frames(read(frames(1)), sent(4, 5), true);
  ai(0, 2);
}

TEST_F(WebcamSession, ManualKeepsNothingUntilTheTriggerAndItsFirstStopOnlyEndsCapturing) {
  list({fakecamera::Rgb24(6, 2)});
  property("TriggerType", S("Manual"));
  ai(0, 1);
  capture(2);
  EXPECT_TRUE(read(frames(1)).frames.empty());
  ai(0, 3);
  EXPECT_TRUE(mxIsLogicalScalarTrue(ai(1, 5).out(0)));
  capture(3);
  ai(0, 2);
  EXPECT_TRUE(mxIsLogicalScalarTrue(ai(1, 4).out(0)));
  EXPECT_FALSE(mxIsLogicalScalarTrue(ai(1, 5).out(0)));
  capture(1);  // the graph still runs; nothing is kept
  Read kept = read(frames(1));
  EXPECT_EQ(kept.format, "RGB565");
  expect_frames(kept, sent(2, 5), false);
  ai(0, 2);
  EXPECT_FALSE(mxIsLogicalScalarTrue(ai(1, 4).out(0)));
}

// The "Webcam" role: index 41 triggers it only while it runs, stops it only
// while it captures, and answers with its capturing.
TEST_F(WebcamSession, TheWebcamRoleThroughTheGroupCalls) {
  list({fakecamera::Rgb565(4, 4)});
  property("TriggerType", S("Manual"));
  ok(0, {D(40), D(1), S("webcam"), S("0"), D(kAI), U64(1), S("Webcam")});
  ok(0, {D(41), D(0)});  // not running: not triggered
  EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(41), D(2)}).out(0)));
  ai(0, 1);
  capture(1);
  ok(0, {D(41), D(0)});
  EXPECT_TRUE(mxIsLogicalScalarTrue(ok(1, {D(41), D(2)}).out(0)));
  capture(2);
  ok(0, {D(41), D(1)});
  EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(41), D(2)}).out(0)));
  EXPECT_TRUE(mxIsLogicalScalarTrue(ai(1, 4).out(0)));  // the graph runs on for the next trial
  capture(1);
  ok(0, {D(41), D(4)});  // flush marker, then a flush up to it
  ok(0, {D(41), D(0)});
  capture(1);
  ok(0, {D(41), D(3)});
  expect_frames(read(frames(1)), sent(4, 5), false);
  ok(0, {D(40), D(2), D(0)});
  ai(0, 2);
}

// Frames kept under one format and read under another: by their own size,
// the rest of each slot zero-filled, and in the layout of the format read.
TEST_F(WebcamSession, FramesCapturedBeforeAFormatChangeReadCorrectlyAfterIt) {
  list({fakecamera::Rgb565(4, 2), fakecamera::Rgb565(6, 3), fakecamera::Mjpg(8, 8), fakecamera::Rgb565(2, 2)});
  ai(0, 1);
  capture(2);
  ai(0, 2);
  property("SelectedFormat", D(3));
  ai(0, 1);  // a start empties the frames
  capture(1);
  ai(0, 2);
  const std::vector<SentFrame> mjpeg = sent(2, 3);

  // An MJPEG frame in the slots of 16-bit formats: cut to the slot.
  for (double format : {2.0, 4.0}) {
    property("SelectedFormat", D(format));
    const size_t slot = format == 2 ? 6 * 3 * 2 : 2 * 2 * 2;
    Read r = read(frames(2));
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0], Bytes(mjpeg[0].bytes.begin(), mjpeg[0].bytes.begin() + slot)) << format;
  }

  property("SelectedFormat", D(1));
  ai(0, 1);
  capture(2);
  ai(0, 2);
  property("SelectedFormat", D(2));  // larger slots: zero-filled
  Read pixels = read(frames(2));
  ASSERT_EQ(pixels.frames.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    Bytes kept = fakecamera::KeptPixels(sent(3 + k, 4 + k)[0], false);
    kept.resize(6 * 3 * 2, 0);
    EXPECT_EQ(pixels.frames[k], kept) << k;
  }
  property("SelectedFormat", D(3));  // rows of each frame's own size
  Read rows = read(frames(2));
  ASSERT_EQ(rows.frames.size(), 2u);
  EXPECT_EQ(rows.frames[0], fakecamera::KeptPixels(sent(3, 4)[0], false));
  EXPECT_EQ(rows.frames[1], fakecamera::KeptPixels(sent(4, 5)[0], false));
}

// Letting go of a task, the manager or the whole module while frames arrive
// finishes. Each case runs in a child with a time limit.
class WebcamLifetime : public WebcamSession {
 protected:
  void SetUp() override {
    if (!childrun::in_child()) GTEST_SKIP() << "runs in a child process of WebcamLifetimeIsolated";
    camera->keepSent = false;
    list({fakecamera::Rgb24(64, 48), fakecamera::Mjpg(64, 48)});
    ai(0, 1);
    camera->freeRun(true);
    capture(5);
  }
  void TearDown() override {
    camera->freeRun(false);
    WebcamSession::TearDown();
  }
};

TEST_F(WebcamLifetime, DeletingTheTask) {
  ok(0, {D(21), D(2), S("webcam"), S("0"), D(kAI), U64(1)});
  EXPECT_EQ(fails(1, {D(22), D(7), S("webcam"), S("0"), U64(1)}), "Failure to find the requested AI task: 0 Task1");
}

TEST_F(WebcamLifetime, ReplacingTheManager) {
  ok(0, {D(20), D(4)});
  EXPECT_EQ(fails(1, {D(22), D(7), S("webcam"), S("0"), U64(1)}), "Failure to find the requested AI task: 0 Task1");
}

TEST_F(WebcamLifetime, UnloadingTheModule) {
  module.unload();
  EXPECT_FALSE(module.loaded());
}

TEST(WebcamLifetimeIsolated, EachCaseFinishesInTime) {
  for (const char* name : {"WebcamLifetime.DeletingTheTask", "WebcamLifetime.ReplacingTheManager",
                           "WebcamLifetime.UnloadingTheModule"})
    EXPECT_EQ(childrun::run_tests(name, 240000), 0) << name;
}

}  // namespace
