/*
 * Builds a map from sound device names to their driver texts. WMI's Win32_SoundDevice rows give a
 * set of device ids; each Win32_PnPEntity row with one of those ids gives the name, its Enum
 * registry key gives a Driver value, and the Class key under that value gives the description,
 * version, date and provider. lookup turns an endpoint's friendly name into a key through NameKey
 * and then FallbackKey. ProbeExclusiveFormats asks an audio client about each format of a fixed
 * grid, independently of the map.
 */
#include "SoundDeviceDrivers.h"

#include <objbase.h>
#include <wbemcli.h>
#include <windows.h>
#include <wrl/client.h>

#include <set>
#include <vector>

#include "Utf8.h"

using Microsoft::WRL::ComPtr;
using pictor_detail::Utf8;
using pictor_detail::Wide;

namespace {

// A text property of a WMI object, when it can be read.
bool ReadText(IWbemClassObject* object, const wchar_t* name, std::string& out) {
  VARIANT v;
  VariantInit(&v);
  // Only a non-null BSTR counts; the VARIANT is cleared on every path.
  bool ok = SUCCEEDED(object->Get(name, 0, &v, nullptr, nullptr)) && v.vt == VT_BSTR && v.bstrVal;
  if (ok) out = Utf8(v.bstrVal);
  VariantClear(&v);
  return ok;
}

// A REG_SZ value read into 260 bytes, the room a driver text is given (a
// longer value is not read); the registry does not promise a terminating
// NUL, so one is kept.
bool ReadRegistryText(HKEY key, const wchar_t* name, std::string& out) {
  // 130 wide characters are 260 bytes; the read is limited to one character less, so the
  // terminator always fits. A 40-byte value puts the NUL at index 20.
  wchar_t buffer[130] = {};
  DWORD type = 0, bytes = sizeof(buffer) - sizeof(wchar_t);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  buffer[bytes / sizeof(wchar_t)] = L'\0';
  out = Utf8(buffer);
  return true;
}

// Runs one WQL query; next returns null at the end of the results or when a read fails, which ends
// the caller's loop.
class WqlQuery {
public:
  WqlQuery(IWbemServices* service, const wchar_t* query, SoundDeviceDrivers::Thrower fail) {
    BSTR language = SysAllocString(L"WQL");
    BSTR text = SysAllocString(query);
    HRESULT hr = service->ExecQuery(language, text, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                    nullptr, &results_);
    SysFreeString(language);
    SysFreeString(text);
    if (FAILED(hr)) fail("pictor::EnumerateWasapi, pSvc->ExecQuery", hr);
  }
  ComPtr<IWbemClassObject> next() {
    ComPtr<IWbemClassObject> object;
    ULONG returned = 0;
    if (FAILED(results_->Next(WBEM_INFINITE, 1, &object, &returned)) || returned == 0) return nullptr;
    return object;
  }

private:
  ComPtr<IEnumWbemClassObject> results_;
};

// The key is null when it cannot be opened; callers check get() before reading.
class RegistryKey {
public:
  RegistryKey(const std::string& path) {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(path).c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY get() const { return key_; }

private:
  HKEY key_ = nullptr;
};

}  // namespace

SoundDeviceDrivers::SoundDeviceDrivers(Thrower fail) {
  ComPtr<IWbemLocator> locator;
  HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &locator);
  if (FAILED(hr)) fail("pictor::EnumerateWasapi, CoCreateInstance(CLSID_WbemLocator)", hr);
  ComPtr<IWbemServices> service;
  BSTR where = SysAllocString(L"\\\\.\\root\\cimv2");
  hr = locator->ConnectServer(where, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &service);
  SysFreeString(where);
  if (FAILED(hr)) fail("pictor::EnumerateWasapi, pLoc->ConnectServer", hr);
  // The proxy security is set before any query runs on the service.
  hr = CoSetProxyBlanket(service.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                         RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  if (FAILED(hr)) fail("pictor::EnumerateWasapi, CoSetProxyBlanket", hr);

  std::set<std::string> soundDevices;
  {
    WqlQuery query(service.Get(), L"SELECT * FROM Win32_SoundDevice", fail);
    while (ComPtr<IWbemClassObject> object = query.next()) {
      std::string id;
      if (ReadText(object.Get(), L"DeviceID", id)) soundDevices.insert(id);
    }
  }
  WqlQuery query(service.Get(), L"SELECT * FROM Win32_PnPEntity", fail);
  while (ComPtr<IWbemClassObject> object = query.next()) {
    std::string id, name, driver;
    // Entities whose id is not among the sound devices are skipped.
    if (!ReadText(object.Get(), L"DeviceID", id) || !soundDevices.count(id)) continue;
    if (!ReadText(object.Get(), L"Name", name)) continue;
    {
      RegistryKey device("SYSTEM\\CurrentControlSet\\Enum\\" + id);
      if (!device.get() || !ReadRegistryText(device.get(), L"Driver", driver)) continue;
    }
    RegistryKey driverKey("SYSTEM\\CurrentControlSet\\Control\\Class\\" + driver);
    if (!driverKey.get()) continue;
    // The entry is made even when none of the four values can be read; a second entity with the
    // same name overwrites only the values it reads.
    DriverInfo& info = drivers_[name];
    std::string text;
    if (ReadRegistryText(driverKey.get(), L"DriverDesc", text)) info.description = text;
    if (ReadRegistryText(driverKey.get(), L"DriverVersion", text)) info.version = text;
    if (ReadRegistryText(driverKey.get(), L"DriverDate", text)) info.date = text;
    if (ReadRegistryText(driverKey.get(), L"ProviderName", text)) info.provider = text;
  }
}

// Keeps the text after the first '(' and, within that, before the last ')': "Speakers (USB Audio
// Device)" gives "USB Audio Device"; a name without parentheses is returned whole.
std::string SoundDeviceDrivers::NameKey(const std::string& endpointName) {
  std::string key = endpointName;
  size_t open = key.find('(');
  if (open != std::string::npos) key = key.substr(open + 1);
  size_t close = key.rfind(')');
  if (close != std::string::npos) key = key.substr(0, close);
  return key;
}

// Drops everything up to the first "- ": "2- USB Audio" gives "USB Audio".
std::string SoundDeviceDrivers::FallbackKey(const std::string& key) {
  size_t dash = key.find("- ");
  return dash == std::string::npos ? key : key.substr(dash + 2);
}

std::vector<WAVEFORMATEXTENSIBLE> ProbeExclusiveFormats(IAudioClient* client) {
  static const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
  std::vector<WAVEFORMATEXTENSIBLE> accepted;
  // 5 channel counts × 3 sample sizes × 6 rates make 90 formats, each asked at most twice; only
  // S_OK counts as accepted.
  for (WORD channels : {1, 2, 4, 6, 8})
    for (WORD bits : {16, 24, 32})
      for (DWORD rate : {11025u, 22050u, 44100u, 48000u, 96000u, 192000u}) {
        WAVEFORMATEXTENSIBLE f = {};
        f.Format.wFormatTag = WAVE_FORMAT_PCM;
        f.Format.nChannels = channels;
        f.Format.nSamplesPerSec = rate;
        f.Format.wBitsPerSample = bits;
        // For 6 channels of 24 bits, 18 bytes a frame; at 48000 Hz that is 864000 bytes a second.
        f.Format.nBlockAlign = static_cast<WORD>(channels * (bits / 8));
        f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
        f.Format.cbSize = 0;
        if (client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &f.Format, nullptr) == S_OK) {
          accepted.push_back(f);
          continue;
        }
        f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        // 22 is the extra bytes the extensible form adds to the base struct; the channel mask 0
        // names no speaker positions.
        f.Format.cbSize = 22;
        f.Samples.wValidBitsPerSample = bits;
        f.dwChannelMask = 0;
        f.SubFormat = kSubtypePcm;
        if (client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &f.Format, nullptr) == S_OK) accepted.push_back(f);
      }
  return accepted;
}

// The name key is tried first, then its fallback; neither found gives an empty DriverInfo.
DriverInfo SoundDeviceDrivers::lookup(const std::string& endpointName) const {
  std::string key = NameKey(endpointName);
  auto it = drivers_.find(key);
  if (it == drivers_.end()) it = drivers_.find(FallbackKey(key));
  return it == drivers_.end() ? DriverInfo() : it->second;
}
