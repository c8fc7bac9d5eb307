/*
 * Finds the folder of the module holding this code, turns long paths into the form the loader
 * accepts and loads a library from that folder by full path.
 */
#include "ModuleFolder.h"

#include <windows.h>

#include <vector>

namespace acqcore_detail {

std::wstring AcqcoreFolder()
{
    HMODULE self = nullptr;
    // This function's own address names acqcore's module, not the host's; the reference count is
    // left alone, so nothing needs freeing.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&AcqcoreFolder), &self))
        return std::wstring();
    // A cut path could name a parent folder and load plug-ins from there,
    // so the buffer grows until the whole name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::wstring();
        // A length equal to the buffer size means the name was cut.
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            size_t slash = path.rfind(L'\\');
            return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
        }
        if (buffer.size() >= 32768 * 2)
            return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring LoaderPath(const std::wstring& path)
{
    if (path.size() < MAX_PATH || path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    // A share such as \\server\dir keeps its name after the UNC prefix.
    if (path.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

HMODULE LoadModuleFrom(const std::wstring& folder, const std::wstring& file)
{
    return LoadLibraryExW(LoaderPath(folder + file).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace acqcore_detail
