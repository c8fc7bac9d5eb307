#include "FakeConfig.h"

#include <windows.h>

#include <vector>

namespace {

std::wstring SidecarPath()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&SidecarPath), &self))
        return std::wstring();
    std::vector<wchar_t> buffer(32768);
    DWORD length = GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), length);
    size_t dot = path.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : path.substr(0, dot) + L".ini";
}

CStringEx Read(const std::wstring& file, const wchar_t* key, const CStringEx& fallback)
{
    wchar_t value[1024];
    DWORD n = GetPrivateProfileStringW(L"adaptor", key, L"\x1", value, 1024, file.c_str());
    if (n == 1 && value[0] == L'\x1')
        return fallback;
    return CStringEx(std::wstring(value, n));
}

} // namespace

FakeConfig FakeConfig::Load()
{
    FakeConfig config;
    std::wstring file = SidecarPath();
    if (file.empty() || GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return config;
    config.name = Read(file, L"name", config.name);
    config.mode = Read(file, L"mode", config.mode);
    config.virtualdevice = Read(file, L"virtual", "0") == "1";
    config.message = Read(file, L"message", config.message);
    CStringEx devices = Read(file, L"devices", "");
    if (!devices.empty()) {
        config.devices.clear();
        devices.Split(",", config.devices, false);
    }
    return config;
}
