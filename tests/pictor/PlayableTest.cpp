// The audio engine object on Wine's endpoints (one render endpoint on ALSA's
// null device) and the registry's driver texts.
#include <gtest/gtest.h>
#include <objbase.h>

#include <wbemcli.h>

#include <map>
#include <stdexcept>

#include "Playable.h"
#include "SoundDeviceDrivers.h"
#include "XAudio2Sound.h"
#include "pictor_error.h"

namespace {

class PlayableTest : public ::testing::Test {
protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};

[[noreturn]] void Throw(const char* text, long) { throw std::runtime_error(text); }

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
    auto key = [](const WAVEFORMATEX& f) { return (uint64_t(f.nChannels) << 48) | (uint64_t(f.wBitsPerSample) << 32) | f.nSamplesPerSec; };
    EXPECT_LT(key(a), key(b)) << i;
  }
  EXPECT_FALSE(p.defaultDevice.name.empty());
  EXPECT_EQ(&p.device(1), &p.defaultDevice);
  EXPECT_EQ(&p.device(2), &p.devices[0]);
}

TEST_F(PlayableTest, SelectClampsItsChoicesAndOpensTheEngineOnlyOnAChange) {
  Playable p;
  p.InitAudioEngine();
  EXPECT_FALSE(p.changed);
  IXAudio27* first = p.xaudio2;
  ASSERT_NE(first, nullptr);
  p.InitAudioEngine();  // no change: nothing is made again
  EXPECT_EQ(p.xaudio2, first);

  const size_t keep = static_cast<size_t>(-1);
  p.select(3, keep, 99);
  EXPECT_EQ(p.engine, 3);
  EXPECT_EQ(p.devices[p.selected].selectedFormat, 0u);
  EXPECT_NE(p.openedDevice, nullptr);
  EXPECT_FALSE(p.changed);
  WAVEFORMATEXTENSIBLE f;
  REFERENCE_TIME duration = 0;
  p.streamformat(&f, &duration);
  EXPECT_EQ(duration, 10 * p.devices[0].minimumPeriod);
  EXPECT_EQ(f.Format.nSamplesPerSec, p.devices[0].formats[0].Format.nSamplesPerSec);

  p.select(2, 7, keep);
  EXPECT_EQ(p.selected, 0u);
  p.streamformat(&f, &duration);
  EXPECT_EQ(duration, 0);
  EXPECT_EQ(f.Format.nSamplesPerSec, p.devices[0].mixFormat.Format.nSamplesPerSec);
}

TEST_F(PlayableTest, WithoutRenderDevicesSelectKeepsEngineOne) {
  Playable p;
  p.devices.clear();
  EXPECT_NO_THROW(p.select(3, 0, 0));
  EXPECT_EQ(p.engine, 1);
  EXPECT_NE(p.xaudio2, nullptr);
  EXPECT_EQ(&p.device(p.engine), &p.defaultDevice);
}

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
  made->xaudio2 = nullptr;  // as if the engine could not be opened
  try {
    XAudio2Sound s(std::string("PICTOR_TONE"));
    FAIL();
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(),
                 "XAudio2Sound::create, The XAudio2 object is not created! Check if speakers or heaphones are "
                 "plugged in.");
  }
  DeleteAudioEngine();
}

// The first sound device WMI lists, as the library's query sees it.
std::wstring FirstSoundDeviceId() {
  IWbemLocator* locator = nullptr;
  IWbemServices* service = nullptr;
  IEnumWbemClassObject* results = nullptr;
  std::wstring id;
  if (SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                 reinterpret_cast<void**>(&locator)))) {
    BSTR where = SysAllocString(L"\\\\.\\root\\cimv2");
    BSTR wql = SysAllocString(L"WQL");
    BSTR query = SysAllocString(L"SELECT * FROM Win32_SoundDevice");
    if (SUCCEEDED(locator->ConnectServer(where, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &service)) &&
        SUCCEEDED(service->ExecQuery(wql, query, WBEM_FLAG_FORWARD_ONLY, nullptr, &results))) {
      IWbemClassObject* object = nullptr;
      ULONG n = 0;
      if (SUCCEEDED(results->Next(WBEM_INFINITE, 1, &object, &n)) && n == 1) {
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(object->Get(L"DeviceID", 0, &v, nullptr, nullptr)) && v.vt == VT_BSTR) id = v.bstrVal;
        VariantClear(&v);
        object->Release();
      }
      results->Release();
    }
    SysFreeString(where);
    SysFreeString(wql);
    SysFreeString(query);
    if (service) service->Release();
    locator->Release();
  }
  return id;
}

void SetText(HKEY key, const wchar_t* name, const wchar_t* text) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD((wcslen(text) + 1) * 2));
}

}  // namespace

// The driver texts come from the registry keys of the sound device that WMI
// lists. The test writes those keys as a driver installation would, and
// removes them again.
TEST_F(PlayableTest, DriverTextsComeFromTheSoundDevicesRegistryKeys) {
  std::wstring id = FirstSoundDeviceId();
  ASSERT_FALSE(id.empty());
  const std::wstring enumPath = L"SYSTEM\\CurrentControlSet\\Enum\\" + id;
  const std::wstring classPath = L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\0917";
  HKEY device = nullptr, driver = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, enumPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &device,
                            &disposition),
            ERROR_SUCCESS);
  if (disposition != REG_CREATED_NEW_KEY) {
    RegCloseKey(device);
    GTEST_SKIP() << "this prefix already has a key for the sound device";
  }
  SetText(device, L"Driver", L"{4d36e96c-e325-11ce-bfc1-08002be10318}\\0917");
  SetText(device, L"ClassGUID", L"{4d36e96c-e325-11ce-bfc1-08002be10318}");
  RegCloseKey(device);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, classPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &driver,
                            nullptr),
            ERROR_SUCCESS);
  SetText(driver, L"DriverDesc", L"Pictor Test Audio");
  SetText(driver, L"DriverVersion", L"6.0.1.8");
  DWORD notText = 7;  // not REG_SZ: left empty
  RegSetValueExW(driver, L"DriverDate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&notText), sizeof notText);
  SetText(driver, L"ProviderName", L"Pictor Labs");
  RegCloseKey(driver);

  std::map<std::string, DriverInfo> found;
  try {
    found = SoundDeviceDrivers(Throw).drivers();
  } catch (...) {
  }
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, enumPath.c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, enumPath.c_str());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, classPath.c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, classPath.c_str());

  ASSERT_EQ(found.size(), 1u);
  const std::string name = found.begin()->first;
  const DriverInfo& info = found.begin()->second;
  EXPECT_EQ(info.description, "Pictor Test Audio");
  EXPECT_EQ(info.version, "6.0.1.8");
  EXPECT_EQ(info.date, "");
  EXPECT_EQ(info.provider, "Pictor Labs");
  // An endpoint named after the device finds the texts by the name rule.
  EXPECT_EQ(SoundDeviceDrivers::NameKey("Speakers (" + name + ")"), name);
}
