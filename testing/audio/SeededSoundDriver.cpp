#include "SeededSoundDriver.h"

#include <objbase.h>
#include <wbemcli.h>
#include <windows.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

// The first sound device WMI lists, as the library's query sees it.
std::wstring FirstSoundDeviceId() {
  ComPtr<IWbemLocator> locator;
  ComPtr<IWbemServices> service;
  ComPtr<IEnumWbemClassObject> results;
  if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &locator)))
    return L"";
  BSTR where = SysAllocString(L"\\\\.\\root\\cimv2");
  BSTR wql = SysAllocString(L"WQL");
  BSTR query = SysAllocString(L"SELECT * FROM Win32_SoundDevice");
  std::wstring id;
  if (SUCCEEDED(locator->ConnectServer(where, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &service)) &&
      SUCCEEDED(service->ExecQuery(wql, query, WBEM_FLAG_FORWARD_ONLY, nullptr, &results))) {
    ComPtr<IWbemClassObject> object;
    ULONG n = 0;
    if (SUCCEEDED(results->Next(WBEM_INFINITE, 1, &object, &n)) && n == 1) {
      VARIANT v;
      VariantInit(&v);
      if (SUCCEEDED(object->Get(L"DeviceID", 0, &v, nullptr, nullptr)) && v.vt == VT_BSTR) id = v.bstrVal;
      VariantClear(&v);
    }
  }
  SysFreeString(where);
  SysFreeString(wql);
  SysFreeString(query);
  return id;
}

void SetText(HKEY key, const wchar_t* name, const wchar_t* text) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD((wcslen(text) + 1) * 2));
}

const wchar_t kMediaClass[] = L"{4d36e96c-e325-11ce-bfc1-08002be10318}";
// The driver key a seed writes; an Enum key that names it is a seed's.
const wchar_t kSeededDriver[] = L"{4d36e96c-e325-11ce-bfc1-08002be10318}\\0917";

// The Driver text of a device's Enum key, empty when there is none.
std::wstring DriverOf(const std::wstring& enumPath) {
  wchar_t text[260] = {};
  DWORD bytes = sizeof(text) - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, enumPath.c_str(), L"Driver", RRF_RT_REG_SZ, nullptr, text, &bytes) !=
      ERROR_SUCCESS)
    return L"";
  return text;
}

}  // namespace

SeededSoundDriver::SeededSoundDriver(const wchar_t* description, const wchar_t* version, const wchar_t* provider) {
  std::wstring id = FirstSoundDeviceId();
  if (id.empty()) {
    failure_ = "WMI lists no sound device";
    return;
  }
  enumPath_ = L"SYSTEM\\CurrentControlSet\\Enum\\" + id;
  const std::wstring driver = kSeededDriver;
  classPath_ = L"SYSTEM\\CurrentControlSet\\Control\\Class\\" + driver;
  // A seed of a run that ended before removing it (the prefix is shared by
  // every run) is cleared first; a key that is not a seed's is left alone.
  if (DriverOf(enumPath_) == driver) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, enumPath_.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, enumPath_.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, classPath_.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, classPath_.c_str());
  }
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, enumPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      &disposition) != ERROR_SUCCESS) {
    failure_ = "the device's Enum key cannot be made";
    enumPath_.clear();
    return;
  }
  if (disposition != REG_CREATED_NEW_KEY) {
    RegCloseKey(key);
    enumPath_.clear();
    failure_ = "the device's Enum key exists and is not a seed's";
    return;
  }
  SetText(key, L"Driver", driver.c_str());
  // Without a class the device is not listed as a PnP entity.
  SetText(key, L"ClassGUID", kMediaClass);
  RegCloseKey(key);
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, classPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    failure_ = "the driver key cannot be made";
    return;
  }
  SetText(key, L"DriverDesc", description);
  SetText(key, L"DriverVersion", version);
  DWORD notText = 7;  // not REG_SZ: stays empty
  RegSetValueExW(key, L"DriverDate", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&notText), sizeof notText);
  SetText(key, L"ProviderName", provider);
  RegCloseKey(key);
  seeded_ = true;
}

SeededSoundDriver::~SeededSoundDriver() {
  if (!enumPath_.empty()) RegDeleteTreeW(HKEY_LOCAL_MACHINE, enumPath_.c_str());
  if (!enumPath_.empty()) RegDeleteKeyW(HKEY_LOCAL_MACHINE, enumPath_.c_str());
  if (seeded_) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, classPath_.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, classPath_.c_str());
  }
}
