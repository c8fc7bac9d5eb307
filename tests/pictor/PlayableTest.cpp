// The audio engine object on Wine's endpoints (one render endpoint on ALSA's
// null device) and the registry's driver texts.
#include <gtest/gtest.h>
#include <objbase.h>

#include <wbemcli.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "FakeAudioClasses.h"
#include "FakeAudioEndpoint.h"
#include "Playable.h"
#include "SeededSoundDriver.h"
#include "SoundDeviceDrivers.h"
#include "XAudio2Sound.h"
#include "pictor_error.h"

namespace {

// Each test runs inside an apartment-threaded COM initialization opened in SetUp and closed in
// TearDown, so every COM object the engine object makes lives within that span.
class PlayableTest : public ::testing::Test {
protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};

// Error callback for SoundDeviceDrivers: it ignores the numeric code and throws the text as
// std::runtime_error, so a registry read that fails stops the test instead of yielding an empty
// map.
[[noreturn]] void Throw(const char* text, long) { throw std::runtime_error(text); }

// The cases expect NameKey to return the text between the first opening and the last closing
// parenthesis, or the whole name when there is none. FallbackKey then drops a leading counter such
// as "2- ". Traced: "Speakers (2- USB Audio Device)" gives "2- USB Audio Device", then "USB Audio
// Device". "A (B (C) D)" keeps its inner parentheses.
TEST(SoundDeviceNames, TheNameRuleFindsTheDeviceInsideTheEndpointName) {
  struct Case {
    const char* endpoint;
    const char* key;
    const char* fallback;
  } cases[] = {
      {"Speakers (High Definition Audio Device)", "High Definition Audio Device", "High Definition Audio Device"},
      {"Speakers (2- USB Audio Device)", "2- USB Audio Device", "USB Audio Device"},
      {"Out: default", "Out: default", "Out: default"},
      {"A (B (C) D)", "B (C) D", "B (C) D"},
  };
  for (const Case& c : cases) {
    std::string key = SoundDeviceDrivers::NameKey(c.endpoint);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(SoundDeviceDrivers::FallbackKey(key), c.fallback);
  }
}

// On the process's real endpoints, a new object starts on engine 1 with changed set. It lists each
// render endpoint with its periods, its mix format and the exclusive formats it accepts.
TEST_F(PlayableTest, ListsTheRenderEndpointsWithTheirFormats) {
  Playable p;
  EXPECT_EQ(p.engine, 1);
  EXPECT_TRUE(p.changed);
  ASSERT_FALSE(p.devices.empty());
  const PlaybackDevice& d = p.devices[0];
  EXPECT_FALSE(d.name.empty());
  EXPECT_FALSE(d.endpointId.empty());
  EXPECT_GT(d.defaultPeriod, 0);
  EXPECT_GT(d.minimumPeriod, 0);
  EXPECT_NE(d.mixFormat.Format.nSamplesPerSec, 0u);
  ASSERT_FALSE(d.formats.empty());
  // Grid order: channels, then bits, then rate.
  for (size_t i = 1; i < d.formats.size(); ++i) {
    const WAVEFORMATEX& a = d.formats[i - 1].Format;
    const WAVEFORMATEX& b = d.formats[i].Format;
    // Packs channels above bits above rate into one 64-bit key, so a strictly rising key means
    // grid order with no duplicates. For example, 2 ch/16 bit/48000 Hz sorts before 2 ch/24
    // bit/44100 Hz because bits compare before rate.
    auto key = [](const WAVEFORMATEX& f) { return (uint64_t(f.nChannels) << 48) | (uint64_t(f.wBitsPerSample) << 32) | f.nSamplesPerSec; };
    EXPECT_LT(key(a), key(b)) << i;
  }
  EXPECT_FALSE(p.defaultDevice.name.empty());
  // device(1) answers with the default device record. device(2) indexes the list by selected,
  // which is 0 here.
  EXPECT_EQ(&p.device(1), &p.defaultDevice);
  EXPECT_EQ(&p.device(2), &p.devices[0]);
}

// InitAudioEngine clears changed, and a second call with nothing changed keeps the same XAudio2
// pointer. select then changes engine, device and format indexes together, and out-of-range
// indexes end as 0.
TEST_F(PlayableTest, SelectClampsItsChoicesAndOpensTheEngineOnlyOnAChange) {
  Playable p;
  p.InitAudioEngine();
  EXPECT_FALSE(p.changed);
  IXAudio27* first = p.xaudio2;
  ASSERT_NE(first, nullptr);
  p.InitAudioEngine();  // no change: nothing is made again
  EXPECT_EQ(p.xaudio2, first);

  // The largest size_t, passed to select below where the test leaves a choice as it is.
  const size_t keep = static_cast<size_t>(-1);
  // Engine 3 with format 99: the format index ends as 0 and the device is opened within the call,
  // so changed is already clear.
  p.select(3, keep, 99);
  EXPECT_EQ(p.engine, 3);
  EXPECT_EQ(p.devices[p.selected].selectedFormat, 0u);
  EXPECT_NE(p.openedDevice, nullptr);
  EXPECT_FALSE(p.changed);
  WAVEFORMATEXTENSIBLE f;
  REFERENCE_TIME duration = 0;
  p.streamformat(&f, &duration);
  // Engine 3 asks for ten minimum periods. With a 30000 minimum that is 300000, as the
  // fake-endpoint test below also checks.
  EXPECT_EQ(duration, 10 * p.devices[0].minimumPeriod);
  EXPECT_EQ(f.Format.nSamplesPerSec, p.devices[0].formats[0].Format.nSamplesPerSec);

  // Device index 7 ends as 0, and engine 2 reports a zero duration with the device's mix format in
  // place of a grid format.
  p.select(2, 7, keep);
  EXPECT_EQ(p.selected, 0u);
  p.streamformat(&f, &duration);
  EXPECT_EQ(duration, 0);
  EXPECT_EQ(f.Format.nSamplesPerSec, p.devices[0].mixFormat.Format.nSamplesPerSec);
}

// With an empty device list, select does not throw. It stays on engine 1 with its XAudio2 engine
// opened, and device(engine) is the default record.
TEST_F(PlayableTest, WithoutRenderDevicesSelectKeepsEngineOne) {
  Playable p;
  p.devices.clear();
  EXPECT_NO_THROW(p.select(3, 0, 0));
  EXPECT_EQ(p.engine, 1);
  EXPECT_NE(p.xaudio2, nullptr);
  EXPECT_EQ(&p.device(p.engine), &p.defaultDevice);
}

// With selected one past the end, device(2) and streamformat both throw std::out_of_range with the
// standard library's subscript text rather than reading past the list.
TEST_F(PlayableTest, OutOfRangeRecordsRaiseTheVectorSubscriptError) {
  Playable p;
  p.selected = p.devices.size();
  try {
    p.device(2);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
  }
  EXPECT_THROW(p.streamformat(nullptr, nullptr), std::out_of_range);
}

// With no global engine object, a sound cannot be made. EnsureAudioEngine makes the object once
// and returns the same one on later calls. A sound made while that object's xaudio2 is null
// reports the engine as not created.
TEST_F(PlayableTest, EnsureAudioEngineMakesOneObjectAndSoundsNeedIt) {
  DeleteAudioEngine();
  try {
    XAudio2Sound s(std::string("PICTOR_TONE"));
    FAIL();
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(), "XAudio2Sound::create, Audio engine is not initialized!");
  }
  EnsureAudioEngine();
  Playable* made = AudioEngine();
  ASSERT_NE(made, nullptr);
  EnsureAudioEngine();
  EXPECT_EQ(AudioEngine(), made);
  IXAudio27* opened = made->xaudio2;
  made->xaudio2 = nullptr;  // as if the engine could not be opened
  try {
    XAudio2Sound s(std::string("PICTOR_TONE"));
    FAIL();
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(),
                 "XAudio2Sound::create, The XAudio2 object is not created! Check if speakers or heaphones are "
                 "plugged in.");
  }
  // The real pointer goes back before DeleteAudioEngine, so the engine it opened is released with
  // the object.
  made->xaudio2 = opened;
  DeleteAudioEngine();
}

// Going to engine 2 and back to 1 reuses the first XAudio2 engine. The extra reference taken here
// must be the last one after the object is destroyed, so Release returns 0.
TEST_F(PlayableTest, DeletingTheEngineObjectReleasesItsXAudio2Engine) {
  const size_t keep = static_cast<size_t>(-1);
  auto p = std::make_unique<Playable>();
  p->InitAudioEngine();
  IXAudio27* engine = p->xaudio2;
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(p->masteringVoice, nullptr);
  // To WASAPI and back: the engine made before serves again.
  p->select(2, keep, keep);
  p->select(1, keep, keep);
  EXPECT_EQ(p->xaudio2, engine);
  engine->AddRef();
  p.reset();
  EXPECT_EQ(engine->Release(), 0u) << "the engine object let go of XAudio2, and so of its threads";
}

// The class ids that RefusedClass refuses below, and the text EnsureAudioEngine throws when no
// engine object could be made or opened.
const CLSID kWbemLocator = {0x4590f811, 0x1d3a, 0x11d0, {0x89, 0x1f, 0x00, 0xaa, 0x00, 0x4b, 0x2e, 0x24}};
const CLSID kDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr char kNoAudioEngine[] = "The audio engine is not initialized. Is a sound card installed?";

// Runs call and returns the what() of the pictor_error it throws, or a marker text when none is
// thrown, so a test compares error texts in one EXPECT_EQ. Other exception types pass through.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const pictor_error& e) {
    return e.what();
  }
  return "(no pictor_error)";
}

// For each refused class, making a Playable throws the text of the failing step. EnsureAudioEngine
// then reports kNoAudioEngine and keeps no object, and the refusal ending lets the next call
// succeed.
TEST_F(PlayableTest, AnEngineObjectThatCannotBeMadeReportsWhyAndLeavesNone) {
  struct Case {
    const CLSID* refused;
    const char* text;
  } cases[] = {
      {&kWbemLocator, "pictor::EnumerateWasapi, CoCreateInstance(CLSID_WbemLocator)"},
      {&kDeviceEnumerator, "pictor::EnumerateWASAPI(), CoCreateInstance() failed!"},
  };
  for (const Case& c : cases) {
    DeleteAudioEngine();
    {
      // The refusal lasts only for this block, so it is lifted before the retry below.
      RefusedClass refused(*c.refused);
      ASSERT_TRUE(refused.registered());
      EXPECT_EQ(ErrorOf([] { Playable p; }), c.text);
      EXPECT_EQ(ErrorOf(EnsureAudioEngine), kNoAudioEngine) << c.text;
      EXPECT_EQ(AudioEngine(), nullptr) << c.text;
    }
    EnsureAudioEngine();  // the next call tries again
    EXPECT_NE(AudioEngine(), nullptr) << c.text;
  }
  DeleteAudioEngine();
}

// Opening the engine fails in three ways. Each time the object survives with changed set and no
// mastering voice. A fake XAudio2 engine made before the mastering-voice failure stays alive only
// until the object is destroyed.
TEST_F(PlayableTest, AnAudioEngineThatCannotBeOpenedReportsWhyAndTriesAgainNextTime) {
  struct Case {
    const char* name;
    HRESULT initialize, masteringVoice;  // S_OK twice: the class itself refused
    const char* text;
    int engineskept;  // fake engines the object keeps after the failure
  } cases[] = {
      {"no XAudio2", S_OK, S_OK, "InitAudioEngine, XAudio2Create", 0},
      {"Initialize fails", E_FAIL, S_OK, "InitAudioEngine, XAudio2Create", 0},
      {"no mastering voice", S_OK, XAUDIO2_E_INVALID_CALL, "InitAudioEngine, pXAudio2->CreateMasteringVoice", 1},
  };
  for (const Case& c : cases) {
    DeleteAudioEngine();
    std::unique_ptr<RefusedClass> refused;
    std::unique_ptr<FakeXAudio2Class> fake;
    // Both results S_OK stand for the XAudio2 class itself being refused. Otherwise a fake class
    // returns the given failures from Initialize and CreateMasteringVoice.
    if (c.initialize == S_OK && c.masteringVoice == S_OK)
      refused = std::make_unique<RefusedClass>(kXAudio27Class);
    else
      fake = std::make_unique<FakeXAudio2Class>(c.initialize, c.masteringVoice);
    {
      Playable p;
      EXPECT_EQ(ErrorOf([&] { p.InitAudioEngine(); }), c.text) << c.name;
      EXPECT_TRUE(p.changed) << c.name;
      EXPECT_EQ(p.masteringVoice, nullptr) << c.name;
      if (fake) {
        EXPECT_EQ(fake->alive(), c.engineskept) << c.name;
      }
    }
    if (fake) {
      EXPECT_EQ(fake->alive(), 0) << c.name << ": released with the object";
    }
    EXPECT_EQ(ErrorOf(EnsureAudioEngine), kNoAudioEngine) << c.name;
    EXPECT_NE(AudioEngine(), nullptr) << c.name << ": the object stays, to be opened again";
    DeleteAudioEngine();
    if (fake) {
      EXPECT_EQ(fake->alive(), 0) << c.name;
    }
    // Lifting both the refusal and the fake before the last call lets the kept object open the
    // real engine.
    refused.reset();
    fake.reset();
    EXPECT_NO_THROW(EnsureAudioEngine()) << c.name;
    EXPECT_NE(AudioEngine()->masteringVoice, nullptr) << c.name;
  }
  DeleteAudioEngine();
}

// Engine 2 opens the endpoint by its id within select. An endpoint removed since the list was read
// fails at GetDevice and leaves changed set, and putting it back lets the same select succeed.
// With the enumerator class refused, engine 3 fails at CoCreateInstance.
TEST_F(PlayableTest, AWasapiDeviceThatCannotBeOpenedReportsWhy) {
  const size_t keep = static_cast<size_t>(-1);
  {
    FakeEndpoint speakers;
    FakeAudioEndpoints fake({speakers});
    Playable p;
    ASSERT_EQ(p.devices.size(), 1u);
    fake.endpoints().clear();  // unplugged since the list was read
    EXPECT_EQ(ErrorOf([&] { p.select(2, 0, keep); }), "InitAudioEngine, pEnumerator->GetDevice");
    EXPECT_TRUE(p.changed);
    fake.endpoints().push_back(speakers);
    EXPECT_NO_THROW(p.select(2, 0, keep));
    EXPECT_NE(p.openedDevice, nullptr);
    EXPECT_FALSE(p.changed);
  }
  Playable p;
  ASSERT_FALSE(p.devices.empty());
  RefusedClass refused(kDeviceEnumerator);
  EXPECT_EQ(ErrorOf([&] { p.select(3, 0, keep); }), "InitAudioEngine, CoCreateInstance()");
  EXPECT_TRUE(p.changed);
}

}  // namespace

// Seeds one driver entry and reads it back through SoundDeviceDrivers while the seed exists. The
// map is keyed by entity name, and the date, stored as a value that is not REG_SZ, stays empty.
TEST_F(PlayableTest, DriverTextsComeFromTheSoundDevicesRegistryKeys) {
  std::map<std::string, DriverInfo> found;
  {
    SeededSoundDriver seed(L"Pictor Test Audio", L"6.0.1.8", L"Pictor Labs");
    ASSERT_TRUE(seed.seeded()) << seed.failure();
    // The read happens inside the block, before the seed's destructor removes its keys.
    found = SoundDeviceDrivers(Throw).drivers();
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.begin()->first, SeededSoundDriver::kEntityName);
  const DriverInfo& info = found.begin()->second;
  EXPECT_EQ(info.description, "Pictor Test Audio");
  EXPECT_EQ(info.version, "6.0.1.8");
  EXPECT_EQ(info.date, "") << "a value that is not REG_SZ stays empty";
  EXPECT_EQ(info.provider, "Pictor Labs");
}

// A run that ends before its seed is removed (a crash, a killed test) leaves
// the keys in the prefix every later run shares: the next seed still seeds.
TEST_F(PlayableTest, ASeedLeftBehindByAnEarlierRunIsClearedFirst) {
  {
    // leavebehind keeps this seed's keys after the object is destroyed, as a run that ended early
    // would.
    SeededSoundDriver left(L"Left Behind", L"1.0", L"Earlier Run");
    ASSERT_TRUE(left.seeded()) << left.failure();
    left.leavebehind();
  }
  SeededSoundDriver seed(L"Pictor Test Audio", L"6.0.1.8", L"Pictor Labs");
  ASSERT_TRUE(seed.seeded()) << seed.failure();
  // Only the new entry is found, so seeding cleared the one left behind first.
  std::map<std::string, DriverInfo> found = SoundDeviceDrivers(Throw).drivers();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.begin()->second.description, "Pictor Test Audio");
}

// With the process's own endpoints in place of Wine's.
TEST_F(PlayableTest, EndpointsNamedAfterTheDeviceGetItsDriverTextsAndExclusiveStreamsOpen) {
  // The endpoint's name carries the device name in parentheses, which the name rule turns into the
  // key its driver texts are looked up by.
  FakeEndpoint speakers;
  speakers.name = L"Speakers (Wine PnP Device)";
  // The endpoint accepts just one PCM and one extensible format, so these two alone make up its
  // format grid.
  speakers.accepted = {{WAVE_FORMAT_PCM, 2, 16, 48000}, {WAVE_FORMAT_EXTENSIBLE, 2, 24, 96000}};
  FakeAudioEndpoints fake({speakers});
  ASSERT_TRUE(fake.registered());
  SeededSoundDriver seed(L"Pictor Test Audio", L"6.0.1.8", L"Pictor Labs");
  ASSERT_TRUE(seed.seeded()) << seed.failure();
  Playable p;
  ASSERT_EQ(p.devices.size(), 1u);
  const PlaybackDevice& d = p.devices[0];
  EXPECT_EQ(d.name, "Speakers (Wine PnP Device)");
  EXPECT_EQ(d.driver.description, "Pictor Test Audio");
  EXPECT_EQ(d.driver.provider, "Pictor Labs");
  EXPECT_EQ(p.defaultDevice.name, d.name);
  EXPECT_EQ(p.defaultDevice.driver.version, "6.0.1.8");
  EXPECT_EQ(d.minimumPeriod, 30000);
  EXPECT_EQ(d.mixFormat.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  // One grid format as PCM, one only in its extensible form.
  ASSERT_EQ(d.formats.size(), 2u);
  EXPECT_EQ(d.formats[0].Format.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(d.formats[0].Format.cbSize, 0);
  EXPECT_EQ(d.formats[1].Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(d.formats[1].Format.nSamplesPerSec, 96000u);
  EXPECT_EQ(d.formats[1].Samples.wValidBitsPerSample, 24);

  // Engine 3 on device 0 with format 1, the 96 kHz extensible one. streamformat then gives ten
  // 30000 periods, 300000 in 100-ns units.
  p.select(3, 0, 1);
  ASSERT_NE(p.openedDevice, nullptr);
  WAVEFORMATEXTENSIBLE format;
  REFERENCE_TIME duration;
  p.streamformat(&format, &duration);
  EXPECT_EQ(duration, 300000);
  IAudioClient* client = nullptr;
  // Opening an exclusive, event-driven stream with exactly the format and duration streamformat
  // returned shows the endpoint accepts them. The endpoint's record then flags both.
  ASSERT_EQ(p.openedDevice->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)),
            S_OK);
  EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, duration, duration,
                               &format.Format, nullptr),
            S_OK);
  client->Release();
  EXPECT_TRUE(speakers.record->exclusive);
  EXPECT_TRUE(speakers.record->eventDriven);
}

// With a fake enumerator holding no endpoints, the list and the default name are empty. Asking for
// engine 2 leaves engine 1 with its XAudio2 engine.
TEST_F(PlayableTest, APcWithoutRenderEndpointsKeepsXAudio2) {
  FakeAudioEndpoints fake({}, true);
  Playable p;
  EXPECT_TRUE(p.devices.empty());
  EXPECT_TRUE(p.defaultDevice.name.empty());
  EXPECT_NO_THROW(p.select(2, 0, 0));
  EXPECT_EQ(p.engine, 1);
  EXPECT_NE(p.xaudio2, nullptr);
}

// The endpoint whose activation fails is dropped from the list. The other one is kept even though
// it yields no exclusive formats.
TEST_F(PlayableTest, AnEndpointThatCannotBeOpenedIsLeftOut) {
  FakeEndpoint broken, good;
  broken.id = L"broken";
  broken.name = L"Broken";
  broken.failActivate = true;
  good.id = L"good";
  good.name = L"Good";
  FakeAudioEndpoints fake({broken, good}, true);
  Playable p;
  ASSERT_EQ(p.devices.size(), 1u);
  EXPECT_EQ(p.devices[0].name, "Good");
  EXPECT_TRUE(p.devices[0].formats.empty()) << "still listed without exclusive formats";
  EXPECT_TRUE(p.defaultDevice.name.empty());
}

// The fake endpoint itself, as the WASAPI sounds and the capture task will
// use it: exact packets, one per period, and a record of what was rendered.
TEST_F(PlayableTest, TheFakeEndpointDeliversExactPacketsAndRecordsWhatIsRendered) {
  // Scripts two capture packets of mono 16-bit samples and gives the speakers the same accepted
  // format for the render half.
  FakeEndpoint mic, speakers;
  mic.id = L"mic";
  mic.flow = eCapture;
  mic.accepted = {{WAVE_FORMAT_PCM, 1, 16, 48000}};
  mic.record->packets = {{1, 0, 2, 0}, {3, 0, 4, 0, 5, 0}};
  speakers.id = L"speakers";
  speakers.accepted = mic.accepted;
  FakeAudioEndpoints fake({mic, speakers});
  IMMDeviceEnumerator* enumerator = nullptr;
  ASSERT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                             reinterpret_cast<void**>(&enumerator)),
            S_OK);
  // Mono 16-bit at 48 kHz: a block align of 2 bytes gives 96000 bytes per second.
  WAVEFORMATEX f = {WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  IAudioCaptureClient* capture = nullptr;
  ASSERT_EQ(enumerator->GetDevice(L"mic", &device), S_OK);
  ASSERT_EQ(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)), S_OK);
  ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 30000, 30000, &f,
                               nullptr),
            S_OK);
  client->SetEventHandle(ready);
  ASSERT_EQ(client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&capture)), S_OK);
  BYTE* data;
  UINT32 frames;
  DWORD flags;
  // Before Start the capture client reports an empty buffer rather than a packet.
  EXPECT_EQ(capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), AUDCLNT_S_BUFFER_EMPTY) << "not started";
  client->Start();
  std::vector<std::vector<uint8_t>> got;
  while (got.size() < 2 && WaitForSingleObject(ready, 60000) == WAIT_OBJECT_0) {  // a hang guard only
    while (capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr) == S_OK) {
      // Two bytes a frame from the block align, so the packets come back byte for byte as
      // scripted.
      got.emplace_back(data, data + frames * 2);
      capture->ReleaseBuffer(frames);
    }
  }
  client->Stop();
  EXPECT_EQ(got, (std::vector<std::vector<uint8_t>>{{1, 0, 2, 0}, {3, 0, 4, 0, 5, 0}}));
  capture->Release();
  client->Release();
  device->Release();

  IAudioRenderClient* render = nullptr;
  ASSERT_EQ(enumerator->GetDevice(L"speakers", &device), S_OK);
  device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client));
  // A shared-mode render stream, so the record below must not be marked exclusive.
  ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 0, 0, &f, nullptr), S_OK);
  ASSERT_EQ(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render)), S_OK);
  ASSERT_EQ(render->GetBuffer(2, &data), S_OK);
  data[0] = 7, data[1] = 0, data[2] = 8, data[3] = 0;
  render->ReleaseBuffer(2, 0);
  render->GetBuffer(1, &data);
  // The silent flag makes the record store zeros for this frame, whatever the buffer holds, which
  // gives the trailing 0, 0.
  render->ReleaseBuffer(1, AUDCLNT_BUFFERFLAGS_SILENT);
  EXPECT_EQ(speakers.record->rendered, (std::vector<uint8_t>{7, 0, 8, 0, 0, 0}));
  EXPECT_FALSE(speakers.record->exclusive);
  render->Release();
  client->Release();
  device->Release();
  enumerator->Release();
  CloseHandle(ready);
}
