// Movies on simulated 60 Hz screens: the subject screen is geometry with an
// exact frame length, the control screen a real device whose back buffer
// shows which frame a movie drew, told by the frame's colour.
#include <gtest/gtest.h>
#include <windows.h>

#include <mfapi.h>
#include <psapi.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "ChildRun.h"
#include "MediaBuilder.h"
#include "MovieGraphic.h"
#include "ObjectRef.h"
#include "PixelConverters.h"
#include "ScreenFixture.h"
#include "TempFolder.h"
#include "WavBuilder.h"
#include "pictor_error.h"

namespace {

using MB = MediaBuilder;
constexpr uint32_t kBottom = 0x0000FF;  // the lower half of every test frame

// Frame i: its own colour above, blue below, so that a picture upside down
// or of the wrong frame shows.
// JPEG keeps its colours as full-range Y, Cb, Cr, which the decoder hands
// over unchanged and the movie reads with the studio-range BT.601
// conversion: frame i of an MJPEG movie shows as this colour.
uint32_t MjpegShown(uint32_t i) {
  const uint32_t rgb = MB::FrameColor(i);
  const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  const int y = int(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
  const int u = int(128 - 0.168736 * r - 0.331264 * g + 0.5 * b + 0.5);
  const int v = int(128 + 0.5 * r - 0.418688 * g - 0.081312 * b + 0.5);
  return pixelconvert::YuvToBgra(y, u, v) & 0xFFFFFF;
}

MB::Image TestFrame(uint32_t w, uint32_t h, uint32_t i) {
  MB::Image img = MB::Solid(w, h, kBottom);
  for (uint32_t y = 0; y < h / 2; ++y)
    for (uint32_t x = 0; x < w; ++x) img.pixels[size_t(y) * w + x] = 0xFF000000u | MB::FrameColor(i);
  return img;
}

class MovieTest : public ScreenFixture {
protected:
  Drawable* control = nullptr;
  TempFolder folder;

  void SetUp() override {
    ScreenFixture::SetUp();
    Screen subject, screen;
    subject.adapter = screen.adapter = 0;
    subject.rect = screen.rect = Rect(0, 0, 240, 160);
    engine->CreateSimulatedScreens(subject, screen, 60.0);
    control = pictor::ControlScreen();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->device(), nullptr);
  }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder.path(name);
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }
  std::string WriteMovie(const std::string& name, MB::Movie m) {
    const uint32_t w = m.width, h = m.height;
    m.picture = [w, h](uint32_t i) { return TestFrame(w, h, i); };
    return Write(name, MB::Avi(m));
  }

  MovieGraphic* Open(const std::string& path, double bufferseconds) {
    auto* movie = new MovieGraphic(path, bufferseconds, kOnSubject | kOnControlMapped);
    engine->AddGraphic(movie);
    return movie;
  }

  Picture DrawAt(uint64_t refresh) {
    control->clear();
    control->beginscene();
    engine->Draw(control, refresh);
    control->endscene();
    return Capture(control);
  }

  // The frame a movie placed with its top-left at `at` shows; -1 for none.
  // `shown` is the colour frame i shows as.
  static int FrameAt(const Picture& p, Point at, uint32_t h, uint32_t (*shown)(uint32_t) = MB::FrameColor) {
    Color top = p.at(at.x + 4, at.y + 2), bottom = p.at(at.x + 4, at.y + int(h) - 3);
    if (std::abs(bottom.b - 255) > 12 || bottom.r > 12 || bottom.g > 12) return -1;
    for (uint32_t i = 0; i < 343; ++i) {
      Color c(0xFF000000u | shown(i));
      if (std::abs(c.r - top.r) <= 12 && std::abs(c.g - top.g) <= 12 && std::abs(c.b - top.b) <= 12) return int(i);
    }
    return -1;
  }

  // Waits until the reader has filled the queue again or reached the end.
  static void WaitBuffered(MovieGraphic& movie) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (movie.bufferedframes() < movie.framestobuffer() && !movie.endofstream() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // The movie time at a refresh count of the 60 Hz screen, in whole ms.
  static int64_t Milliseconds(uint64_t refresh) {
    const double F = 10000000.0 / 60.0;
    return int64_t(std::trunc(double(refresh) * F + 0.5)) / 10000;
  }
};

}  // namespace

TEST_F(MovieTest, EveryRawAndCompressedFormatPlaysItsFramesTheRightWayUp) {
  struct Case {
    const char* name;
    MB::Video format;
    GUID subtype;
    uint32_t (*shown)(uint32_t);
  } cases[] = {
      {"rgb24.avi", MB::Video::Rgb24, MFVideoFormat_RGB24, MB::FrameColor},
      {"yuy2.avi", MB::Video::Yuy2, MFVideoFormat_I420, MB::FrameColor},
      {"i420.avi", MB::Video::I420, MFVideoFormat_I420, MB::FrameColor},
      {"mjpg.avi", MB::Video::Mjpg, MFVideoFormat_I420, MjpegShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MB::Movie m;
    m.format = c.format;  // 72 x 40, 10 frames at 25 fps
    const std::string path = WriteMovie(c.name, m);
    MovieGraphic* movie = nullptr;
    try {
      movie = Open(path, 0.1);
    } catch (const pictor_error& e) {
      FAIL() << e.what()
             << " (raw AVIs need GStreamer's base and good plug-ins: gstreamer1.0-plugins-base, "
                "gstreamer1.0-plugins-good and their :i386 builds)";
    }
    EXPECT_EQ(movie->framesize(), Size(72, 40));
    EXPECT_EQ(movie->subtype(), c.subtype);
    EXPECT_EQ(movie->totalframes(), 10u);
    EXPECT_EQ(movie->framestobuffer(), 3u);  // trunc(0.1 s / 40 ms + 0.5)
    // Every refresh of the 400 ms, as a script draws them.
    for (uint64_t refresh = 0; refresh < 24; ++refresh) {
      WaitBuffered(*movie);
      const int expected = int(Milliseconds(refresh) / 40);
      EXPECT_EQ(FrameAt(DrawAt(refresh), Point(0, 0), 40, c.shown), expected) << "refresh " << refresh;
      EXPECT_EQ(movie->currentframe(), uint64_t(expected));
    }
    engine->DeleteGraphic(0);
  }
}

TEST_F(MovieTest, ALoopingFourSecondMovieStartsAgainAfterTwoHundredFortyRefreshes) {
  MB::Movie m;
  m.width = 16, m.height = 16, m.fps = 60, m.frames = 240;
  MovieGraphic* movie = Open(WriteMovie("loop.avi", m), 0.5);
  EXPECT_EQ(movie->totalframes(), 240u);
  EXPECT_EQ(movie->framestobuffer(), 30u);
  movie->looping(true);
  EXPECT_EQ(FrameAt(DrawAt(0), Point(0, 0), 16), 0);
  WaitBuffered(*movie);
  EXPECT_EQ(FrameAt(DrawAt(240), Point(0, 0), 16), 0) << "4 s later: the start again";
  WaitBuffered(*movie);
  EXPECT_EQ(FrameAt(DrawAt(241), Point(0, 0), 16), 1) << "16.7 ms into the second run";
}

TEST_F(MovieTest, BufferSecondsSetTheFramesReadAhead) {
  MB::Movie m;
  m.width = 16, m.height = 16, m.frames = 100;  // 40 ms a frame
  const std::string path = WriteMovie("hundred.avi", m);
  struct Case {
    double seconds;
    uint64_t frames;
  } cases[] = {{0.5, 13}, {0, 1}, {-1, 1}, {NAN, 1}, {100, 100}};
  for (const Case& c : cases) {
    ObjectRef<MovieGraphic> movie(new MovieGraphic(path, c.seconds, kOnControlMapped));
    EXPECT_EQ(movie->framestobuffer(), c.frames) << c.seconds;
    EXPECT_EQ(movie->bufferedframes(), c.frames) << c.seconds;
    EXPECT_EQ(movie->streaming(), c.frames < 100) << c.seconds;
  }
}

TEST_F(MovieTest, SeeksOutsideTheMovieChangeNothing) {
  MB::Movie m;
  m.width = 16, m.height = 16, m.frames = 25;  // 1 s
  MovieGraphic* movie = Open(WriteMovie("second.avi", m), 0.2);
  // 0.5 s lies in frame 12 (480 to 520 ms): the movie starts there.
  ASSERT_EQ(movie->seek(0.5, true), S_OK);
  EXPECT_EQ(movie->position(), 4800000);
  EXPECT_EQ(movie->framedata(0)->index, 0u) << "frames count from the seek";
  EXPECT_EQ(movie->framedata(0)->time, 4800000);
  const uint64_t buffered = movie->bufferedframes();
  for (double seconds : {1.5, -0.1, double(NAN), 1e300}) {
    EXPECT_EQ(movie->seek(seconds, true), E_INVALIDARG) << seconds;
    EXPECT_EQ(movie->position(), 4800000);
    EXPECT_EQ(movie->currenttime(), 4800000);
    EXPECT_EQ(movie->bufferedframes(), buffered);
  }
  // Looping wraps a time past the end.
  movie->looping(true);
  EXPECT_EQ(movie->seek(1.2, true), S_OK);
  EXPECT_EQ(movie->position(), 2000000);
}

TEST_F(MovieTest, TwoMoviesInOneFrameBothAdvance) {
  MB::Movie m;
  m.width = 32, m.height = 32, m.frames = 50;
  const std::string path = WriteMovie("two.avi", m);
  MovieGraphic* a = Open(path, 0.1);
  MovieGraphic* b = Open(path, 0.1);
  b->origin(Point(116, 16), true);  // top-left (100, 0)
  ASSERT_TRUE(a->streaming());
  for (uint64_t refresh = 0; refresh <= 30; refresh += 3) {
    WaitBuffered(*a);
    WaitBuffered(*b);
    Picture p = DrawAt(refresh);
    const int expected = int(Milliseconds(refresh) / 40);
    for (auto [movie, at] : {std::pair<MovieGraphic*, Point>{a, Point(0, 0)}, {b, Point(100, 0)}})
      EXPECT_EQ(FrameAt(p, at, 32), expected) << "refresh " << refresh << "; the movie's queue holds "
                                               << movie->bufferedframes() << " frames, end of stream "
                                               << movie->endofstream();
  }
}

TEST_F(MovieTest, ATruncatedFilePlaysTheFramesItHolds) {
  MB::Movie m;
  m.width = 16, m.height = 16, m.frames = 8, m.claimed = 20;
  MovieGraphic* movie = Open(WriteMovie("cut.avi", m), 1.0);
  EXPECT_EQ(movie->bufferedframes(), 8u);
  EXPECT_FALSE(movie->streaming()) << "the reader reached the end";
  EXPECT_EQ(FrameAt(DrawAt(12), Point(0, 0), 16), 5);  // 200 ms
  EXPECT_EQ(FrameAt(DrawAt(18), Point(0, 0), 16), 7);  // 300 ms
}

TEST_F(MovieTest, FilesThatAreNoMovieFailWithTheirTexts) {
  WavBuilder wav;
  wav.fmt(WavBuilder::Pcm(1, 8000, 16)).data(std::vector<uint8_t>(16000, 0));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"garbage.avi", MB::Garbage(5000)},
      {"sound.wav", wav.bytes()},
      {"picture.mp4", MB::Png(MB::Solid(16, 16, 0xFF0000))},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.bytes);
    try {
      MovieGraphic movie(path, 0.5, kOnControlMapped);
      ADD_FAILURE() << c.name << " opened";
    } catch (const pictor_error& e) {
      std::string text = e.what();
      EXPECT_TRUE(text == "MFCreateSourceReaderFromURL() failed." || text == "pReader->GetNativeMediaType() failed." ||
                  text == "Cannot decode " + path)
          << c.name << ": " << text;
    }
  }
}

TEST_F(MovieTest, InMemoryFramesCutRestampAndRefuseWhatWouldDivideByZero) {
  ObjectRef<MovieGraphic> movie(new MovieGraphic(Size(2, 2), 0.04, kOnControlMapped));
  EXPECT_EQ(movie->timeperframe(), 400000);
  const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  movie->addframe(reinterpret_cast<const uint32_t*>(ten), 10);
  ASSERT_EQ(movie->bufferedframes(), 1u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(movie->framedata(0)->pixels.data());
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0}));
  std::vector<uint32_t> three(12, 0xFF112233);
  movie->addframe(three.data(), three.size() * 4);
  ASSERT_EQ(movie->bufferedframes(), 4u);
  EXPECT_EQ(movie->framedata(3)->time, 1200000) << "frames added at once keep times of their own";
  EXPECT_EQ(movie->totalframes(), 4u);
  EXPECT_EQ(movie->timeperframe(100000), S_OK);
  for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(movie->framedata(i)->time, int64_t(i) * 100000);
  EXPECT_EQ(movie->duration(), 400000);
  EXPECT_EQ(movie->timeperframe(0), E_INVALIDARG);
  EXPECT_EQ(movie->timeperframe(-5), E_INVALIDARG);
  EXPECT_EQ(movie->timeperframe(), 100000);
  EXPECT_EQ(movie->framedata(4), nullptr);

  for (double spf : {0.0, -0.04, double(NAN), 1e300})
    EXPECT_THROW(MovieGraphic(Size(2, 2), spf, kOnControlMapped), pictor_error) << spf;
  EXPECT_THROW(MovieGraphic(Size(0, 2), 0.04, kOnControlMapped), pictor_error);
  // A movie without frames has no time to seek in, looping or not.
  ObjectRef<MovieGraphic> empty(new MovieGraphic(Size(2, 2), 0.04, kOnControlMapped));
  empty->looping(true);
  EXPECT_EQ(empty->seek(0.0, true), E_INVALIDARG);
  DrawAt(5);  // and draws nothing

  MB::Movie m;
  m.width = 16, m.height = 16;
  ObjectRef<MovieGraphic> file(new MovieGraphic(WriteMovie("file.avi", m), 0.1, kOnControlMapped));
  EXPECT_THROW(file->addframe(three.data(), 16), pictor_error);
  EXPECT_THROW(file->timeperframe(100000), pictor_error);
}

// A frame of width x height x 4 bytes that no buffer of the process can
// hold is refused when the movie is made: sized in the word's own
// arithmetic it wraps (to 0, and addframe never gets past its first frame,
// or to a few bytes that a draw reads past).
TEST_F(MovieTest, AnInMemoryFrameSizeTooLargeForTheProcessIsRefused) {
  constexpr bool x86 = sizeof(void*) == 4;
  struct Case {
    Size size;
    bool refused;
  } cases[] = {
      {Size(65536, 16384), x86},             // 2^32 bytes: 0 in 32 bits
      {Size(65537, 65536), x86},             // 2^34 + 2^18 bytes: 2^18 in 32 bits
      {Size(0xFFFFFFFF, 0xFFFFFFFF), true},  // wraps 64 bits too
      {Size(16384, 16384), false},           // 1 GiB, made without allocating a frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height);
    try {
      ObjectRef<MovieGraphic> movie(new MovieGraphic(c.size, 0.04, kOnControlMapped));
      EXPECT_FALSE(c.refused) << "made";
    } catch (const pictor_error& e) {
      EXPECT_TRUE(c.refused) << e.what();
      EXPECT_STREQ(e.what(), "MovieGraphic::MovieGraphic, The frame size is too large.");
    }
  }
  // An ordinary size still takes frames of its whole size and shows them.
  MovieGraphic* movie = new MovieGraphic(Size(64, 48), 0.05, kOnSubject | kOnControlMapped);
  engine->AddGraphic(movie);
  movie->addframe(TestFrame(64, 48, 5).pixels.data(), 64 * 48 * 4);
  ASSERT_EQ(movie->bufferedframes(), 1u);
  EXPECT_EQ(movie->framedata(0)->pixels.size(), 64u * 48u);
  EXPECT_EQ(FrameAt(DrawAt(0), Point(0, 0), 48), 5);
}

TEST_F(MovieTest, AnInMemoryMovieShowsTheFrameOfItsTime) {
  MovieGraphic* movie = new MovieGraphic(Size(16, 16), 0.05, kOnSubject | kOnControlMapped);
  engine->AddGraphic(movie);
  for (uint32_t i = 0; i < 4; ++i) movie->addframe(TestFrame(16, 16, i).pixels.data(), 16 * 16 * 4);
  for (uint64_t refresh : {0, 2, 3, 6, 11}) {
    const int expected = int(Milliseconds(refresh) / 50);
    EXPECT_EQ(FrameAt(DrawAt(refresh), Point(0, 0), 16), expected) << refresh;
  }
  Picture past = DrawAt(12);  // 200 ms: past the end, nothing is drawn
  EXPECT_EQ(FrameAt(past, Point(0, 0), 16), -1);
}

namespace {

size_t Handles() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
}

size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX pmc = {};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
  return pmc.PrivateUsage;
}

}  // namespace

// Movies made and destroyed while their readers decode: run in a process
// of its own, so that nothing another test left in Media Foundation or
// GStreamer takes part.
TEST_F(MovieTest, MoviesDestroyedWhileReadingLeaveHandlesAndMemoryFlat) {
  if (!childrun::in_child()) GTEST_SKIP() << "runs in a child process of MovieChurn.Isolated";
  MB::Movie m;
  m.width = 64, m.height = 48, m.frames = 100;
  const std::string path = WriteMovie("churn.avi", m);
  auto churn = [&](int count) {
    for (int i = 0; i < count; ++i) {
      MovieGraphic* movie = Open(path, 0.5);
      DrawAt(0);
      DrawAt(40);  // drops frames: the reader is asked for more
      engine->DeleteGraphic(0);
      (void)movie;
    }
  };
  churn(10);  // Media Foundation and GStreamer settle first
  const size_t handles = Handles(), bytes = PrivateBytes();
  churn(100);
  EXPECT_LE(Handles(), handles + 20);
  EXPECT_LE(PrivateBytes(), bytes + 24 * 1024 * 1024);
}

TEST(MovieChurn, Isolated) {
  EXPECT_EQ(childrun::run_tests("MovieTest.MoviesDestroyedWhileReadingLeaveHandlesAndMemoryFlat", 240000), 0);
}
