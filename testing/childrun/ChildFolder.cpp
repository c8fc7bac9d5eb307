/*
 * Builds a private folder under the temp directory that holds a copy of the running program, the
 * runtime DLLs and any extra files, so tests can run there as a child process. The destructor
 * empties and removes the folder.
 */
#include "ChildFolder.h"

#include <windows.h>

#include <iterator>

#include "ChildRun.h"
#include "RuntimeDlls.h"

namespace childrun {

namespace {

std::wstring LastComponent(const std::wstring& path)
{
    size_t at = path.find_last_of(L"\\/");
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

int g_counter = 0;

} // namespace

std::wstring ChildFolder::program_folder()
{
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), n);
    // Cuts at the last backslash, so "C:\bin\tests.exe" gives "C:\bin".
    return path.substr(0, path.find_last_of(L'\\'));
}

ChildFolder::ChildFolder(const std::wstring& name, const std::vector<std::wstring>& files)
{
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    // For name "net" in process 1234, this gives "<temp>net-1234-0", then "net-1234-1", so folders
    // in one process never share a path.
    folder_ = std::wstring(temp, n) + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(g_counter++);
    CreateDirectoryW(folder_.c_str(), nullptr);
    const std::wstring bin = program_folder();
    std::vector<wchar_t> self(32768);
    GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    program_ = folder_ + L"\\" + LastComponent(self.data());
    CopyFileW(self.data(), program_.c_str(), FALSE);
    std::vector<std::wstring> all(std::begin(runtime_dlls::kAll), std::end(runtime_dlls::kAll));
    all.insert(all.end(), files.begin(), files.end());
    // Each file is read by its relative path under the program folder but stored flat, so
    // "sub\x.dll" lands as "x.dll".
    for (const std::wstring& file : all)
        CopyFileW((bin + L"\\" + file).c_str(), (folder_ + L"\\" + LastComponent(file)).c_str(), FALSE);
}

ChildFolder::~ChildFolder()
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // This also meets "." and "..", whose deletes fail and are ignored.
            DeleteFileW((folder_ + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder_.c_str());
}

int ChildFolder::run_tests(const std::string& gtest_filter, unsigned timeout_ms) const
{
    // The quotes keep a temp path with spaces as one argument.
    return run(program_, L"\"" + program_ + L"\" " + child_arguments(gtest_filter), timeout_ms);
}

} // namespace childrun
