/*
 * Builds and tears down per-test plug-in folders with raw Win32 file calls. The constructor makes
 * the folder under the temporary path, optionally nested past 260 characters. It copies in the
 * runtime DLLs, acqcore, its port driver and this test program. The add methods then drop plug-ins
 * and sidecars in, and run or runSuite start a child there through childrun. The file helpers pass
 * paths through Long, so deep folders work.
 */
#include "PluginLayout.h"

#include "ChildRun.h"
#include "RuntimeDlls.h"

#include <stdexcept>

namespace {

// Paths may be longer than MAX_PATH: the file calls get the \\?\ form.
std::wstring Long(const std::wstring& path)
{
    // The prefix only works on absolute paths with backslashes, which the callers here build from
    // GetTempPathW and GetModuleFileNameW.
    return L"\\\\?\\" + path;
}

std::wstring ModulePath(HMODULE module)
{
    // 32768 wide characters hold the longest path Windows allows, so a program started deep in a
    // layout still gets its full path; only the n characters written are kept.
    std::vector<wchar_t> buffer(32768);
    DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), n);
}

std::wstring Folder(const std::wstring& path)
{
    return path.substr(0, path.rfind(L'\\'));
}

std::wstring FileName(const std::wstring& path)
{
    // With no backslash, rfind gives npos and npos + 1 wraps to 0, so the whole string comes back.
    return path.substr(path.rfind(L'\\') + 1);
}

void MakeFolder(const std::wstring& path)
{
    // An existing folder counts as success, so a leftover folder of the same name is reused rather
    // than failing.
    if (!CreateDirectoryW(Long(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot create a layout folder");
}

void CopyInto(const std::wstring& from, const std::wstring& to)
{
    if (!CopyFileW(Long(from).c_str(), Long(to).c_str(), FALSE))
        throw std::runtime_error("cannot copy into a layout folder");
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot write into a layout folder");
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Long(path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Skipping the . and .. entries keeps the recursion from climbing back into this
            // folder or its parent.
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(Long(child).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(Long(path).c_str());
}

std::wstring Quote(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}

} // namespace

std::wstring PluginLayout::PlatformWord()
{
#ifdef _WIN64
    return L"x64";
#else
    return L"x86";
#endif
}

std::wstring PluginLayout::BuildFolder()
{
    return Folder(ModulePath(nullptr));
}

bool PluginLayout::InChild()
{
    return childrun::in_child();
}

PluginLayout::PluginLayout(const std::wstring& name, bool deep)
{
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    std::wstring base(temp, n);
    // GetTempPathW returns the path with a trailing backslash; dropping it lets every later join
    // add exactly one.
    if (!base.empty() && base.back() == L'\\')
        base.pop_back();
    // The process id keeps layouts of parallel test runs apart, and name keeps one run's layouts
    // apart.
    root_ = base + L"\\acqcore-layouts-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
    MakeFolder(root_);
    folder_ = root_;
    if (deep) {
        // Past 260 characters, through folders with non-ASCII names.
        while (folder_.size() <= 300) {
            folder_ += L"\\Messdaten-\u00c4\u00d6\u00dc-\u00df-\u6e2c\u5b9a-\U0001F9EA-0123456789";
            // Each new level is created right after it is appended, since CreateDirectoryW makes
            // only the last folder of a path.
            MakeFolder(folder_);
        }
    }
    const std::wstring bin = BuildFolder();
    const std::wstring word = PlatformWord();
    for (const wchar_t* dll : runtime_dlls::kAll)
        CopyInto(bin + L"\\" + dll, folder_ + L"\\" + dll);
    CopyInto(bin + L"\\acqcore_" + word + L".dll", folder_ + L"\\acqcore_" + word + L".dll");
    // acqcore imports the port driver's library, which ships beside it.
    const std::wstring portDriver = word == L"x64" ? L"inpoutx64.dll" : L"inpout32.dll";
    CopyInto(bin + L"\\" + portDriver, folder_ + L"\\" + portDriver);
    // runSuite starts this same program from the folder, so it has to be copied in too.
    addProgram(FileName(ModulePath(nullptr)));
}

PluginLayout::~PluginLayout()
{
    // root_ rather than folder_, so the whole chain of deep folders goes as well.
    RemoveTree(root_);
}

std::wstring PluginLayout::pluginPath(const std::wstring& prefix) const
{
    // Example: prefix acqni_ on a 64-bit build gives <folder>\acqni_x64.dll.
    return folder_ + L"\\" + prefix + PlatformWord() + L".dll";
}

void PluginLayout::addFakePlugin(const std::wstring& prefix, const std::vector<std::wstring>& sidecar, bool dependent)
{
    const std::wstring fixtures = BuildFolder() + L"\\fakeplugin\\";
    if (dependent) {
        CopyInto(fixtures + L"fakeplugin_dependent.dll", pluginPath(prefix));
        CopyInto(fixtures + L"fakeplugin_dependency.dll", folder_ + L"\\fakeplugin_dependency.dll");
    } else {
        CopyInto(fixtures + L"acqni_" + PlatformWord() + L".dll", pluginPath(prefix));
    }
    if (sidecar.empty())
        return;
    // Example: the sidecar {mode=throw} becomes "[adaptor]\r\nmode=throw\r\n", written to
    // acqni_x64.ini beside acqni_x64.dll.
    std::wstring text = L"[adaptor]\r\n";
    for (const std::wstring& line : sidecar)
        text += line + L"\r\n";
    // The profile functions read a UTF-16 file that starts with its mark.
    std::string bytes("\xFF\xFE", 2);
    // wchar_t is two little-endian bytes on Windows, which is what the FF FE mark announces.
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    WriteBytes(folder_ + L"\\" + prefix + PlatformWord() + L".ini", bytes);
}

void PluginLayout::addFileAs(const std::wstring& binFile, const std::wstring& prefix)
{
    CopyInto(BuildFolder() + L"\\" + binFile, pluginPath(prefix));
}

void PluginLayout::addBytesAs(const std::string& bytes, const std::wstring& prefix)
{
    WriteBytes(pluginPath(prefix), bytes);
}

void PluginLayout::addProgram(const std::wstring& binFile)
{
    CopyInto(BuildFolder() + L"\\" + binFile, folder_ + L"\\" + binFile);
}

int PluginLayout::run(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs) const
{
    std::wstring path = folder_ + L"\\" + program;
    // The quoted path is the child's first argument, so it reads its own name even when the path
    // holds spaces.
    std::wstring commandLine = Quote(path) + L" " + arguments;
    // Past MAX_PATH only the \\?\ form of the program's path is accepted.
    std::wstring application = path.size() < MAX_PATH ? path : Long(path);
    return childrun::run(application, commandLine, timeoutMs);
}

int PluginLayout::runSuite(const std::string& suite) const
{
    return run(FileName(ModulePath(nullptr)), childrun::child_arguments(suite + ".*"));
}
