// XAudio2 sounds on Wine's engine (ALSA's null device): they play, stop,
// seek and report their state. XAudio2 here runs faster than real time, so
// nothing below depends on how long a sound takes.
#include <gtest/gtest.h>
#include <objbase.h>

#include <vector>

#include "Playable.h"
#include "SoundWaits.h"
#include "TempFolder.h"
#include "WavBuilder.h"
#include "XAudio2Sound.h"
#include "pictor_error.h"

namespace {

class XAudio2SoundTest : public ::testing::Test {
protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EnsureAudioEngine();
    ASSERT_NE(AudioEngine(), nullptr);
    ASSERT_NE(AudioEngine()->xaudio2, nullptr);
  }
  // The sounds go before the audio engine object, which goes before COM.
  void TearDown() override {
    held.clear();
    DeleteAudioEngine();
    CoUninitialize();
  }

  // A held sound: made with one reference, released at the end.
  XAudio2Sound* FromFile(double seconds, WORD channels = 2, DWORD rate = 44100) {
    WAVEFORMATEX f = WavBuilder::Pcm(channels, rate, 16);
    std::string path = folder.path("s" + std::to_string(count++) + ".wav");
    EXPECT_TRUE(WavBuilder().fmt(f, 16).data(WavBuilder::Tone(f, size_t(rate * seconds))).write(path));
    auto* s = new XAudio2Sound(path);
    held.emplace_back(s);
    return s;
  }

  struct Held {
    explicit Held(Object* o) : object(o) { object->addref(); }
    ~Held() {
      if (object) object->release();
    }
    Held(Held&& o) noexcept : object(o.object) { o.object = nullptr; }
    Held(const Held&) = delete;
    Object* object;
  };
  TempFolder folder;
  std::vector<Held> held;
  int count = 0;
};

}  // namespace

TEST_F(XAudio2SoundTest, ASoundPlaysToItsEndAndStops) {
  XAudio2Sound* s = FromFile(0.3);
  EXPECT_TRUE(s->isactive());
  EXPECT_TRUE(s->iscollective());
  EXPECT_FALSE(s->isplaying());
  EXPECT_EQ(s->kind(), 1);
  EXPECT_DOUBLE_EQ(s->duration(), 0.3);
  s->play();
  EXPECT_TRUE(s->isplaying());
  EXPECT_TRUE(WaitUntilStopped(s));
  EXPECT_DOUBLE_EQ(s->currentposition(), s->duration()) << "the reader stays at the end";
  s->play();  // at the end: plays nothing and ends again
  EXPECT_TRUE(WaitUntilStopped(s));
}

TEST_F(XAudio2SoundTest, PlayRightAfterStopOrSeekIsNotLost) {
  XAudio2Sound* s = FromFile(5.0);
  for (int round = 0; round < 20; ++round) {
    s->play();
    ASSERT_TRUE(s->isplaying()) << round;
    if (round % 2) {
      s->stop();
      EXPECT_FALSE(s->isplaying()) << round;
    } else {
      EXPECT_TRUE(s->seek(0.5));
      EXPECT_FALSE(s->isplaying()) << round;
      // Read ahead by the new thread: up to all three buffers, since a
      // buffer end of the flush can reach it after it began and let it
      // fill the third while the voice waits for play.
      EXPECT_NEAR(s->currentposition(), 0.5, 3 * 65536.0 / (44100 * 4) + 1e-9) << "re-read from 0.5 s";
    }
  }
  s->play();
  EXPECT_TRUE(s->isplaying());
  s->stop();
}

TEST_F(XAudio2SoundTest, PlaysRacingTheNaturalEndLeaveASoundThatPlaysAgain) {
  XAudio2Sound* s = FromFile(0.02);
  for (int round = 0; round < 5; ++round) {
    EXPECT_TRUE(s->seek(0.0));
    // Plays hammering the end: ignored while the sound plays, then each
    // starts a thread that finds the reader at the end and ends at once.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 500;) s->play();
    ASSERT_TRUE(WaitUntilStopped(s)) << round;
  }
  EXPECT_TRUE(s->seek(0.0));
  EXPECT_FALSE(s->isplaying());
  s->play();
  EXPECT_TRUE(s->isplaying());
  EXPECT_TRUE(WaitUntilStopped(s));
  EXPECT_DOUBLE_EQ(s->currentposition(), s->duration()) << "played to its end";
}

namespace {

// A sound that can be left in the state a stop() leaves when it finds the
// streaming thread between clearing playing and clearing its handle: no
// thread, and the stop event set after the thread had reset it.
class LateStopSound : public XAudio2Sound {
public:
  using XAudio2Sound::XAudio2Sound;
  void leavelatestop() { SetEvent(context_.stopEvent); }
};

}  // namespace

TEST_F(XAudio2SoundTest, AStopThatCameAsTheThreadEndedDoesNotEndTheNextPlay) {
  WAVEFORMATEX f = WavBuilder::Pcm(2, 44100, 16);
  std::string path = folder.path("late.wav");
  ASSERT_TRUE(WavBuilder().fmt(f, 16).data(WavBuilder::Tone(f, 44100 * 5)).write(path));
  auto* s = new LateStopSound(path);
  held.emplace_back(s);
  s->stop();
  ASSERT_FALSE(s->isplaying());
  s->leavelatestop();
  const double start = s->currentposition();
  s->play();
  // Playing on: the reader moves well past the two buffers the new thread
  // fills before its first wait, which a stale stop would have ended.
  const double past = start + 6 * double(XAudio2Sound::kBufferBytes) / f.nAvgBytesPerSec;
  WaitFor([&] { return !s->isplaying() || s->currentposition() >= past; }, kSoundHangGuard);
  EXPECT_TRUE(s->isplaying());
  EXPECT_GE(s->currentposition(), past);
  s->stop();
}

TEST_F(XAudio2SoundTest, ALoopingSoundGoesOnPastItsEndUntilStopped) {
  XAudio2Sound* s = FromFile(0.05);
  s->looping(true);
  EXPECT_TRUE(s->looping());
  s->play();
  Sleep(500);  // ten lengths of the sound, even at Wine's real-time pace
  EXPECT_TRUE(s->isplaying());
  s->stop();
  EXPECT_FALSE(s->isplaying());
}

TEST_F(XAudio2SoundTest, ALoopingSoundLoopsWhateverItsDataChunksLength) {
  // Data chunks that end in part of a frame, which no read can take.
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    size_t frames, extra;
  } cases[] = {
      {"one byte of a frame, shorter than a buffer", WavBuilder::Pcm(2, 44100, 16), 2205, 1},
      {"three bytes of a frame, longer than a buffer", WavBuilder::Pcm(2, 44100, 16), 22050, 3},
      {"frames that do not divide a buffer", WavBuilder::Pcm(2, 48000, 24), 2400, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data = WavBuilder::Tone(c.format, c.frames);
    data.insert(data.end(), c.extra, 0);
    const std::string path = folder.path("partial" + std::to_string(count++) + ".wav");
    ASSERT_TRUE(WavBuilder().fmt(c.format, 16).data(data).write(path));
    auto* s = new XAudio2Sound(path);
    held.emplace_back(s);
    s->looping(true);
    s->play();
    // The reader is bounded by the data, so while the sound plays on it
    // keeps going back to the start; a sound that plays its data once ends
    // instead.
    int wraps = 0;
    double last = s->currentposition();
    for (const DWORD start = GetTickCount(); GetTickCount() - start < kSoundHangGuard.count() && wraps < 3 && s->isplaying();) {
      Sleep(1);
      const double now = s->currentposition();
      if (now < last) ++wraps;
      last = now;
    }
    EXPECT_GE(wraps, 3) << "passes begun after the first";
    EXPECT_TRUE(s->isplaying());
    s->stop();
  }
}

TEST_F(XAudio2SoundTest, InactiveSoundsDoNotPlay) {
  XAudio2Sound* s = FromFile(0.2);
  s->activate(false);
  s->play();
  EXPECT_FALSE(s->isplaying());
  EXPECT_FALSE(static_cast<Sound*>(s)->Sound::seek(1.0)) << "a plain Sound cannot seek";
}

TEST_F(XAudio2SoundTest, SoundsFromSamplesCopyThemAndRefuseEmptyOrBrokenInput) {
  WAVEFORMATEX f = WavBuilder::Pcm(2, 48000, 32, WAVE_FORMAT_IEEE_FLOAT);
  std::vector<uint8_t> samples = WavBuilder::Tone(f, 4800, true);
  auto* s = new XAudio2Sound(samples.data(), samples.size(), f);
  held.emplace_back(s);
  samples.assign(samples.size(), 0);  // the sound keeps its own copy
  EXPECT_DOUBLE_EQ(s->duration(), 0.1);
  EXPECT_EQ(s->format()->wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
  s->play();
  EXPECT_TRUE(WaitUntilStopped(s));

  try {
    XAudio2Sound empty(nullptr, 0, f);
    FAIL();
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(), "XAudio2Sound, input buffer is empty!");
  }
  WAVEFORMATEX broken = f;
  broken.nBlockAlign = 0;  // XAudio2 would take it; the reader could not
  EXPECT_THROW(XAudio2Sound(samples.data(), samples.size(), broken), pictor_error);
}
