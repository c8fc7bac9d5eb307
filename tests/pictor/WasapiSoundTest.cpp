// WASAPI sounds on Wine's endpoint (ALSA's null device, shared mode): they
// play, stop, seek, loop and report their state. Wine's shared stream runs
// unpaced, so nothing below depends on how long a sound takes.
#include <gtest/gtest.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "ObjectRef.h"
#include "Playable.h"
#include "SoundWaits.h"
#include "TempFolder.h"
#include "WasapiSound.h"
#include "WavBuilder.h"
#include "pictor_error.h"

namespace {

// Each test runs with COM initialised and the shared audio engine switched to engine 2. Sounds go
// through Held, so that TearDown can release them before the engine they depend on is deleted.
class WasapiSoundTest : public ::testing::Test {
protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EnsureAudioEngine();
    ASSERT_NE(AudioEngine(), nullptr);
    AudioEngine()->select(2, 0, 0);
    // If the switch to engine 2 fails, the test stops here instead of testing some other engine.
    ASSERT_EQ(AudioEngine()->engine, 2);
  }
  // The sounds go before the audio engine object, which goes before COM.
  void TearDown() override {
    held.clear();
    DeleteAudioEngine();
    CoUninitialize();
  }

  WasapiSound* Held(WasapiSound* s) {
    held.emplace_back(s);
    return s;
  }
  // Each call writes a new numbered file so that no two sounds share a path. For example, 0.3 s at
  // 44100 Hz gives a tone of 13230 frames.
  std::string Wav(const WAVEFORMATEX& f, double seconds) {
    std::string path = folder.path("s" + std::to_string(count++) + ".wav");
    EXPECT_TRUE(WavBuilder().fmt(f).data(WavBuilder::Tone(f, size_t(f.nSamplesPerSec * seconds))).write(path));
    return path;
  }
  WasapiSound* FromFile(double seconds) { return Held(new WasapiSound(Wav(WavBuilder::Pcm(2, 44100, 16), seconds))); }

  TempFolder folder;
  std::vector<ObjectRef<WasapiSound>> held;
  int count = 0;
};

}  // namespace

TEST_F(WasapiSoundTest, SoundsFromAFileAndFromSamplesPlayToTheirEnd) {
  WasapiSound* file = FromFile(0.3);
  const WAVEFORMATEX f = WavBuilder::Pcm(1, 48000, 32, WAVE_FORMAT_IEEE_FLOAT);
  std::vector<uint8_t> samples = WavBuilder::Tone(f, 4800, true);
  WasapiSound* memory = Held(new WasapiSound(samples.data(), samples.size(), f));
  // Overwriting the caller's buffer after construction would change what the sound plays if it
  // still read from that buffer.
  samples.assign(samples.size(), 0);  // the sound keeps its own copy
  for (WasapiSound* s : {file, memory}) {
    EXPECT_TRUE(s->isactive());
    EXPECT_TRUE(s->iscollective());
    EXPECT_EQ(s->kind(), kAudioSound);
    EXPECT_FALSE(s->isplaying());
    s->play();
    EXPECT_TRUE(s->isplaying());
    EXPECT_TRUE(WaitUntilStopped(s));
    // A sound that ended by itself reports its full length as its position, not 0.
    EXPECT_DOUBLE_EQ(s->currentposition(), s->duration()) << "the reader stays at the end";
  }
  // 4800 frames at 48000 Hz is 0.1 s.
  EXPECT_DOUBLE_EQ(memory->duration(), 0.1);
}

TEST_F(WasapiSoundTest, SeekStopAndPlayRightAfterThemAreNotLost) {
  WasapiSound* s = FromFile(5.0);
  // Odd rounds stop and even rounds seek to 0.5 s. Both must leave the sound idle at once, and the
  // next round's play must take effect at once, with no later end of the old thread undoing it.
  for (int round = 0; round < 20; ++round) {
    s->play();
    ASSERT_TRUE(s->isplaying()) << round;
    if (round % 2) {
      s->stop();
      EXPECT_FALSE(s->isplaying()) << round;
    } else {
      EXPECT_TRUE(s->seek(0.5));
      EXPECT_FALSE(s->isplaying()) << round;
      EXPECT_GE(s->currentposition(), 0.5) << "read on from 0.5 s";
    }
  }
  EXPECT_TRUE(s->seek(0.0));
  s->play();
  EXPECT_TRUE(WaitUntilStopped(s)) << "and still plays to its end";
}

TEST_F(WasapiSoundTest, ALoopingSoundGoesOnPastItsEndUntilStopped) {
  WasapiSound* s = FromFile(0.05);
  s->looping(true);
  s->play();
  // Each pass is 0.05 s long, so a sound that failed to loop would have stopped long before.
  Sleep(500);  // ten lengths of the sound, even at a real-time pace
  EXPECT_TRUE(s->isplaying());
  s->stop();
  EXPECT_FALSE(s->isplaying());
}

TEST_F(WasapiSoundTest, ASoundDestroyedWhilePlayingStopsItsThreads) {
  for (int i = 0; i < 5; ++i) {
    // Each ObjectRef is destroyed at the end of its iteration while its sound still plays.
    // Destruction must stop the sound's threads without hanging the next iteration or TearDown.
    ObjectRef<WasapiSound> s(new WasapiSound(Wav(WavBuilder::Pcm(2, 44100, 16), 2.0)));
    s->play();
    ASSERT_TRUE(s->isplaying());
  }
}

// Engine 1 is rejected because it is not a WASAPI device. 8-bit mono is rejected by the conversion
// step. Both must fail in the constructor with the exact message.
TEST_F(WasapiSoundTest, SoundsNeedAWasapiEngineAndAFormatTheyCanConvert) {
  struct Case {
    int engine;
    WAVEFORMATEX format;
    const char* message;
  } cases[] = {
      {1, WavBuilder::Pcm(2, 44100, 16), "WasapiSound, WASAPI device is not selected!"},
      {2, WavBuilder::Pcm(1, 44100, 8), "WasapiSound::resampling, not supported format!"},
  };
  for (const Case& c : cases) {
    AudioEngine()->select(c.engine, 0, 0);
    try {
      WasapiSound s(Wav(c.format, 0.1));
      ADD_FAILURE() << c.message;
    } catch (const pictor_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  std::vector<uint8_t> none;
  try {
    // A zero byte count is refused, whatever the pointer holds.
    WasapiSound s(none.data(), 0, WavBuilder::Pcm(2, 44100, 16));
    ADD_FAILURE();
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(), "WasapiSound, input buffer is empty!");
  }
  // With the engine deleted, a new sound must refuse to start rather than use an engine that no
  // longer exists.
  DeleteAudioEngine();
  try {
    WasapiSound s(Wav(WavBuilder::Pcm(2, 44100, 16), 0.1));
    ADD_FAILURE();
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(), "WasapiSound, Audio engine is not initialized!");
  }
}
