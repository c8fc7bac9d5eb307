/*
 * Finds the sidecar by taking this module's own path and swapping its extension for ".ini". It
 * reads the sidecar as UTF-16 "key=value" lines and overlays the keys it finds on FakeConfig's
 * defaults. A missing module path, a path with no dot, or a missing or empty file gives an empty
 * map, and so the defaults unchanged.
 */
#include "FakeConfig.h"

#include <windows.h>

#include <map>
#include <vector>

namespace {

std::wstring SidecarPath()
{
    HMODULE self = nullptr;
    // Passing the address of this function finds the module holding this code, not the host
    // program, and leaves its reference count unchanged.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&SidecarPath), &self))
        return std::wstring();
    // 32768 wide characters covers the longest extended-length path.
    std::vector<wchar_t> buffer(32768);
    DWORD length = GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), length);
    size_t dot = path.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : path.substr(0, dot) + L".ini";
}

// The sidecar is a UTF-16 file with a byte-order mark (what PluginLayout
// writes), read by hand: the profile functions stop at MAX_PATH.
std::map<std::wstring, std::wstring> ReadSidecar(const std::wstring& path)
{
    std::map<std::wstring, std::wstring> values;
    // Paths of MAX_PATH or longer get the extended-length prefix so CreateFileW accepts them.
    std::wstring name = path.size() < MAX_PATH ? path : L"\\\\?\\" + path;
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return values;
    std::vector<char> bytes(GetFileSize(file, nullptr));
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // An odd trailing byte is dropped by the division.
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), read / sizeof(wchar_t));
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        size_t eq = line.find(L'=');
        // Splits at the first '=', so values may contain '='. Lines without one are ignored, keys
        // are not trimmed, and a later duplicate key wins.
        if (eq != std::wstring::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return values;
}

CStringEx Read(const std::map<std::wstring, std::wstring>& values, const wchar_t* key, const CStringEx& fallback)
{
    auto it = values.find(key);
    return it == values.end() ? fallback : CStringEx(it->second);
}

} // namespace

FakeConfig FakeConfig::Load()
{
    FakeConfig config;
    const std::map<std::wstring, std::wstring> file = ReadSidecar(SidecarPath());
    if (file.empty())
        return config;
    config.name = Read(file, L"name", config.name);
    config.mode = Read(file, L"mode", config.mode);
    // Only exactly "1" makes a virtual-device adaptor.
    config.virtualdevice = Read(file, L"virtual", "0") == "1";
    config.message = Read(file, L"message", config.message);
    CStringEx devices = Read(file, L"devices", "");
    // An empty or missing devices key keeps Dev1 and Dev2.
    if (!devices.empty()) {
        config.devices.clear();
        devices.Split(",", config.devices, false);
    }
    return config;
}
