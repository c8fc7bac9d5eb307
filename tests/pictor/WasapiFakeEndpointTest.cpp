// WASAPI sounds on the process's own fake endpoint, in shared (engine 2) and
// exclusive (engine 3) mode: what reaches the device is exactly the
// conversion of the source, followed by the silent buffers that let its end
// play out; a looping sound plays every frame of every pass; the stream's
// set-up copes with a device that wants aligned buffers, and neither a
// failing device, a one-frame sound nor plays racing the sound's end leave
// it hung or stuck.
// The fake plays a period per period of the performance counter, so only
// a hang ends a wait here.
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Eventually.h"
#include "FakeAudioEndpoint.h"
#include "Interpolation.h"
#include "ObjectRef.h"
#include "Playable.h"
#include "SeededSoundDriver.h"
#include "SoundWaits.h"
#include "TempFolder.h"
#include "Utf8.h"
#include "WasapiSound.h"
#include "WavBuilder.h"

namespace {

// A ramp that never repeats a sample: every lost, doubled or misplaced
// frame shows.
std::vector<uint8_t> Ramp(const WAVEFORMATEX& f, size_t frames, bool isfloat) {
  std::vector<uint8_t> out;
  const size_t bytes = f.wBitsPerSample / 8;
  for (size_t i = 0; i < frames; ++i)
    for (WORD c = 0; c < f.nChannels; ++c) {
      const double v = -0.9 + 1.8 * double(i * f.nChannels + c) / double(frames * f.nChannels);
      uint8_t sample[4] = {};
      if (isfloat) {
        const float x = float(v);
        memcpy(sample, &x, 4);
      } else {
        const int32_t x = int32_t(v * double((1u << (bytes * 8 - 1)) - 1));
        memcpy(sample, &x, bytes);
      }
      out.insert(out.end(), sample, sample + bytes);
    }
  return out;
}

std::vector<uint8_t> Repeated(const std::vector<uint8_t>& bytes, size_t times) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// Runs the action on a thread of its own and returns what it raised; a
// hang fails the test instead of blocking it, leaving the stuck thread and
// all it holds behind.
std::string ErrorWithin(std::chrono::milliseconds limit, std::function<void()> action) {
  auto result = std::make_shared<std::pair<std::atomic<bool>, std::string>>();
  std::thread worker([result, action] {
    result->second = ErrorOf(action);
    result->first = true;
  });
  if (!WaitFor([&] { return result->first.load(); }, limit)) {
    worker.detach();
    return "hung";
  }
  worker.join();
  return result->second;
}

// What the device should get: the whole source converted in one piece.
std::vector<uint8_t> Expected(const WAVEFORMATEX& source, const std::vector<uint8_t>& samples,
                              const WAVEFORMATEXTENSIBLE& stream) {
  const SampleFormat from = SampleFormat::Of(source);
  const SampleFormat to = SampleFormat::Of(stream.Format);
  const size_t frames = samples.size() / from.blockAlign;
  const double step = double(from.rate) / to.rate;
  std::vector<uint8_t> out(InterpolatedFrames(frames, 0.0, step) * to.blockAlign);
  double position = 0.0;
  out.resize(Interpolate(from, samples.data(), frames, position, step, to, out.data(), out.size() / to.blockAlign) *
             to.blockAlign);
  return out;
}

class WasapiFakeEndpointTest : public ::testing::Test {
protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override {
    held.clear();
    DeleteAudioEngine();
    fake.reset();
    CoUninitialize();
  }

  // The audio engine on two fake endpoints: the default one, where the
  // XAudio2 engine the audio engine starts with may play, and the one under
  // test, selected with the engine and its exclusive format 0.
  void Open(FakeEndpoint endpoint, int engine) {
    FakeEndpoint idle;
    idle.id = L"{0.0.0.00000000}.{idle}";
    idle.name = L"Idle Speakers";
    target = endpoint;
    fake = std::make_unique<FakeAudioEndpoints>(std::vector<FakeEndpoint>{idle, endpoint});
    ASSERT_TRUE(fake->registered());
    EnsureAudioEngine();
    ASSERT_EQ(AudioEngine()->devices.size(), 2u);
    AudioEngine()->select(engine, 1, 0);
    ASSERT_EQ(AudioEngine()->engine, engine);
  }

  WasapiSound* Held(WasapiSound* s) {
    held.emplace_back(s);
    return s;
  }
  WasapiSound* FromFile(const WAVEFORMATEX& f, const std::vector<uint8_t>& samples) {
    const std::string path = folder.path("s" + std::to_string(count++) + ".wav");
    EXPECT_TRUE(WavBuilder().fmt(f).data(samples).write(path));
    return Held(new WasapiSound(path));
  }

  void ClearRecord() {
    std::lock_guard<std::mutex> hold(target.record->lock);
    target.record->rendered.clear();
    target.record->releases.clear();
  }
  std::vector<FakeEndpoint::Record::Release> Releases() {
    std::lock_guard<std::mutex> hold(target.record->lock);
    return target.record->releases;
  }
  std::vector<uint8_t> Rendered() {
    std::lock_guard<std::mutex> hold(target.record->lock);
    return target.record->rendered;
  }
  // The silent releases after the last one that carried data.
  size_t TrailingSilence() {
    const auto releases = Releases();
    size_t silent = 0;
    for (auto it = releases.rbegin(); it != releases.rend() && (it->flags & AUDCLNT_BUFFERFLAGS_SILENT); ++it)
      ++silent;
    return silent;
  }
  // The rendered frames are the expected ones, then silence. A machine so
  // loaded that the resampler falls two buffers behind the device gets a
  // buffer padded with silence, as a real device would play it: silent
  // frames are left out of the comparison (the ramp has next to none).
  void ExpectRendered(const std::vector<uint8_t>& expected, size_t frameBytes) {
    EXPECT_EQ(Audible(Rendered(), frameBytes), Audible(expected, frameBytes)) << "the converted source, then silence";
  }
  static std::vector<uint8_t> Audible(const std::vector<uint8_t>& bytes, size_t frameBytes) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + frameBytes <= bytes.size(); i += frameBytes)
      if (std::any_of(bytes.begin() + i, bytes.begin() + i + frameBytes, [](uint8_t b) { return b != 0; }))
        out.insert(out.end(), bytes.begin() + i, bytes.begin() + i + frameBytes);
    return out;
  }

  std::unique_ptr<FakeAudioEndpoints> fake;
  FakeEndpoint target;
  TempFolder folder;
  std::vector<ObjectRef<WasapiSound>> held;
  int count = 0;
};

FakeEndpoint Exclusive(const wchar_t* name = L"Speakers (Fake Exclusive Device)") {
  FakeEndpoint e;
  e.id = L"{0.0.0.00000000}.{exclusive}";
  e.name = name;
  e.minimumPeriod = 30000;  // 3 ms: buffers of 30 ms
  e.accepted = {{WAVE_FORMAT_PCM, 2, 16, 48000}};
  return e;
}

}  // namespace

TEST_F(WasapiFakeEndpointTest, SharedModeRendersTheConvertedSourceThenTwoSilentBuffers) {
  FakeEndpoint shared;
  shared.id = L"{0.0.0.00000000}.{shared}";
  shared.bufferFrames = 1440;  // Wine's shared buffer: 30 ms at 48 kHz
  Open(shared, 2);
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    bool isfloat;
    size_t frames;
  } cases[] = {
      {"44.1 kHz 16-bit mono over several blocks", WavBuilder::Pcm(1, 44100, 16), false, 44100 + 333},
      // Two of its 64 KB blocks last 21 ms, less than one engine buffer.
      {"192 kHz 8-channel 32-bit", WavBuilder::Pcm(8, 192000, 32), false, 38400 + 77},
      {"48 kHz float stereo", WavBuilder::Pcm(2, 48000, 32, WAVE_FORMAT_IEEE_FLOAT), true, 24000 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecord();
    const std::vector<uint8_t> samples = Ramp(c.format, c.frames, c.isfloat);
    WasapiSound* s = c.isfloat ? Held(new WasapiSound(samples.data(), samples.size(), c.format))
                               : FromFile(c.format, samples);
    s->play();
    ASSERT_TRUE(WaitUntilStopped(s));
    const WAVEFORMATEXTENSIBLE& mix = AudioEngine()->devices[1].mixFormat;
    ExpectRendered(Expected(c.format, samples, mix), mix.Format.nBlockAlign);
    EXPECT_EQ(TrailingSilence(), 2u);
  }
}

TEST_F(WasapiFakeEndpointTest, ExclusiveModePrefillsTheFirstBufferInPlay) {
  Open(Exclusive(), 3);
  const WAVEFORMATEX f = WavBuilder::Pcm(1, 44100, 16);
  const std::vector<uint8_t> samples = Ramp(f, 22050 + 11, false);
  WasapiSound* s = FromFile(f, samples);
  s->play();
  const auto first = Releases();
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(first[0].started) << "written before the stream starts";
  EXPECT_EQ(first[0].flags, 0u) << "with the sound's beginning";
  ASSERT_TRUE(WaitUntilStopped(s));
  ExpectRendered(Expected(f, samples, AudioEngine()->devices[1].formats[0]), 4);
  EXPECT_EQ(TrailingSilence(), 2u);
  for (const auto& r : Releases()) EXPECT_EQ(r.frames, 1440u) << "exclusive buffers are written whole";
}

TEST_F(WasapiFakeEndpointTest, ADeviceThatWantsAlignedBuffersGetsThem) {
  FakeEndpoint e = Exclusive();
  e.misalignOnce = true;
  e.alignedFrames = 1536;
  Open(e, 3);
  WasapiSound* s = FromFile(WavBuilder::Pcm(2, 48000, 16), Ramp(WavBuilder::Pcm(2, 48000, 16), 4800, false));
  std::vector<FakeEndpoint::Record::Initialization> inits;
  {
    std::lock_guard<std::mutex> hold(target.record->lock);
    inits = target.record->initializations;
  }
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[0].result, AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED);
  EXPECT_EQ(inits[0].duration, 300000);
  EXPECT_EQ(inits[1].result, S_OK);
  EXPECT_EQ(inits[1].duration, 320000) << "1536 frames at 48 kHz";
  s->play();
  ASSERT_TRUE(WaitUntilStopped(s));
  for (const auto& r : Releases()) EXPECT_EQ(r.frames, 1536u);
}

TEST_F(WasapiFakeEndpointTest, TheSoundBlasterPlay3GetsNineteenSilentBuffersUnlessItsDriverIsMicrosofts) {
  struct Case {
    const wchar_t* provider;
    size_t silent;
  } cases[] = {{L"Creative Technology Ltd", 19}, {L"Microsoft", 2}};
  for (const Case& c : cases) {
    SeededSoundDriver seed(L"USB Audio Device", L"1.0.0.1", c.provider);
    ASSERT_TRUE(seed.seeded()) << seed.failure();
    Open(Exclusive(L"Sound Blaster Play! 3 (Wine PnP Device)"), 3);
    ASSERT_EQ(AudioEngine()->devices[1].driver.provider, pictor_detail::Utf8(c.provider));
    WasapiSound* s = FromFile(WavBuilder::Pcm(2, 48000, 16), Ramp(WavBuilder::Pcm(2, 48000, 16), 2000, false));
    s->play();
    ASSERT_TRUE(WaitUntilStopped(s));
    EXPECT_EQ(TrailingSilence(), c.silent);
    held.clear();
    DeleteAudioEngine();
    fake.reset();
  }
}

TEST_F(WasapiFakeEndpointTest, AFailingDeviceEndsPlaybackAndSeekThenPlayWorksAgain) {
  Open(Exclusive(), 3);
  const WAVEFORMATEX f = WavBuilder::Pcm(2, 48000, 16);
  const std::vector<uint8_t> samples = Ramp(f, 48000, false);
  WasapiSound* s = FromFile(f, samples);
  {
    std::lock_guard<std::mutex> hold(target.record->lock);
    target.record->failGetBufferAt = target.record->getBufferCalls + 4;  // on the buffering thread
  }
  s->play();
  ASSERT_TRUE(WaitUntilStopped(s)) << "the failure ended the thread";
  EXPECT_LT(Rendered().size(), samples.size()) << "before the end";
  EXPECT_TRUE(s->seek(0.0));
  ClearRecord();
  s->play();
  EXPECT_TRUE(s->isplaying());
  ASSERT_TRUE(WaitUntilStopped(s));
  ExpectRendered(Expected(f, samples, AudioEngine()->devices[1].formats[0]), 4);
}

TEST_F(WasapiFakeEndpointTest, ALoopingSoundPlaysEveryFrameOfEveryPassInOrder) {
  Open(Exclusive(), 3);
  const WAVEFORMATEX f = WavBuilder::Pcm(2, 48000, 16);
  const WAVEFORMATEXTENSIBLE& stream = AudioEngine()->devices[1].formats[0];
  struct Case {
    const char* name;
    size_t frames;
  } cases[] = {
      {"shorter than one read of the source", 1000},
      // 192000 bytes: the read that reaches the end carries its last 60932.
      {"a second, longer than a read", 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecord();
    const std::vector<uint8_t> samples = Ramp(f, c.frames, false);
    WasapiSound* s = FromFile(f, samples);
    s->looping(true);
    s->play();
    const size_t wanted = 2 * samples.size() + 2 * 1440 * 4;
    WaitFor([&] { return Rendered().size() >= wanted; }, kSoundHangGuard);
    EXPECT_TRUE(s->isplaying());
    s->stop();
    // Two passes back to back, converted as one stream: the end of the
    // first leads into the start of the second.
    const std::vector<uint8_t> twice = Audible(Expected(f, Repeated(samples, 2), stream), 4);
    const std::vector<uint8_t> rendered = Audible(Rendered(), 4);
    ASSERT_GE(rendered.size(), twice.size());
    const auto differ = std::mismatch(twice.begin(), twice.end(), rendered.begin());
    EXPECT_TRUE(differ.first == twice.end()) << "first difference at frame " << (differ.first - twice.begin()) / 4;
    held.clear();  // the device takes one exclusive stream at a time
  }
}

TEST_F(WasapiFakeEndpointTest, AOneFrameSoundNeverHangsTheScript) {
  Open(Exclusive(), 3);
  const WAVEFORMATEX f = WavBuilder::Pcm(2, 48000, 16);
  const std::vector<uint8_t> frame = Ramp(f, 1, false);
  const std::string path = folder.path("one.wav");
  ASSERT_TRUE(WavBuilder().fmt(f).data(frame).write(path));

  // Played once, one frame has nothing to lead into: the sound ends by
  // itself having played nothing.
  WasapiSound* once = Held(new WasapiSound(path));
  once->play();
  ASSERT_TRUE(WaitUntilStopped(once));
  EXPECT_TRUE(Audible(Rendered(), 4).empty());
  held.clear();
  ClearRecord();

  // Looping, it is that frame again and again until stopped; every call
  // of the script on it returns. A sound that hangs is left behind.
  bool played = false;
  const std::string error = ErrorWithin(kSoundHangGuard, [&] {
    ObjectRef<WasapiSound> s(new WasapiSound(path));
    s->looping(true);
    s->play();
    WaitFor([&] { return Rendered().size() >= 4 * 1440 * 4; }, kSoundHangGuard);
    played = s->isplaying();
    s->stop();
    s->seek(0.0);
    s->play();
  });
  ASSERT_EQ(error, "");
  EXPECT_TRUE(played);
  const std::vector<uint8_t> rendered = Audible(Rendered(), 4);
  const std::vector<uint8_t> converted = Expected(f, Repeated(frame, 2), AudioEngine()->devices[1].formats[0]);
  ASSERT_EQ(converted.size(), 4u);
  EXPECT_GE(rendered.size(), 4 * 1440 * 4u);
  for (size_t i = 0; i < rendered.size(); i += 4)
    ASSERT_TRUE(std::equal(converted.begin(), converted.end(), rendered.begin() + i)) << "frame " << i / 4;
}

TEST_F(WasapiFakeEndpointTest, PlaysRacingTheNaturalEndLeaveASoundThatPlaysAgain) {
  const WAVEFORMATEX f = WavBuilder::Pcm(2, 48000, 16);
  const std::vector<uint8_t> samples = Ramp(f, 480, false);
  for (int engine : {2, 3}) {
    SCOPED_TRACE(engine == 2 ? "shared" : "exclusive");
    Open(Exclusive(), engine);
    WasapiSound* s = FromFile(f, samples);
    for (int round = 0; round < 5; ++round) {
      ASSERT_EQ(ErrorOf([&] { s->seek(0.0); }), "") << round;
      // Plays hammering the end: ignored while the sound plays, then each
      // starts a thread that finds the reader at the end and ends at once.
      ASSERT_EQ(ErrorOf([&] {
                  for (DWORD start = GetTickCount(); GetTickCount() - start < 500;) s->play();
                }),
                "")
          << round;
      ASSERT_TRUE(WaitUntilStopped(s)) << round;
    }
    ClearRecord();
    ASSERT_EQ(ErrorOf([&] { s->seek(0.0); }), "");
    EXPECT_FALSE(s->isplaying());
    s->play();
    EXPECT_TRUE(s->isplaying());
    ASSERT_TRUE(WaitUntilStopped(s));
    const WAVEFORMATEXTENSIBLE& stream =
        engine == 3 ? AudioEngine()->devices[1].formats[0] : AudioEngine()->devices[1].mixFormat;
    ExpectRendered(Expected(f, samples, stream), stream.Format.nBlockAlign);
    held.clear();
    DeleteAudioEngine();
    fake.reset();
  }
}
