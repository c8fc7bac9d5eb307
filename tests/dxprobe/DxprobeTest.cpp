// dxprobe in folders of its own, where empty stand-ins for the three media
// libraries are present or missing. Wine's own builtins are switched off by
// the overrides CTest gives this test (STIMGATE_DLLOVERRIDES, which the
// Wine runner adds to WINEDLLOVERRIDES); this program itself never loads
// those libraries.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "MexHost.h"

namespace {

const wchar_t* const Media[] = {L"mfplat.dll", L"d3dx9_43.dll", L"XAudio2_7.dll"};

std::wstring Word()
{
    return sizeof(void*) == 8 ? L"64" : L"32";
}

// This program, the MEX layer and dxprobe copied into a temporary folder
// with the chosen stand-ins; removed with everything in it.
class ProbeFolder
{
public:
    explicit ProbeFolder(const std::vector<std::wstring>& present)
    {
        wchar_t temp[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        folder_ = std::wstring(temp, n) + L"dxprobe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(counter_++);
        CreateDirectoryW(folder_.c_str(), nullptr);
        const std::wstring bin = mexhost::program_folder();
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring selfName(self);
        selfName = selfName.substr(selfName.find_last_of(L'\\') + 1);
        program_ = folder_ + L"\\" + selfName;
        copy(bin + L"\\" + selfName, program_);
        for (const wchar_t* dll : {L"libstdc++-6.dll", L"libgcc_s_seh-1.dll", L"libgcc_s_dw2-1.dll",
                                   L"libwinpthread-1.dll", L"libmx.dll", L"libmex.dll"})
            copy(bin + L"\\" + dll, folder_ + L"\\" + dll);
        copy(bin + L"\\dxprobe.mexw" + Word(), folder_ + L"\\dxprobe.mexw" + Word());
        for (const std::wstring& dll : present)
            copy(bin + L"\\dxprobe_stubs\\" + dll, folder_ + L"\\" + dll);
    }
    ~ProbeFolder()
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                DeleteFileW((folder_ + L"\\" + found.cFileName).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(folder_.c_str());
    }
    const std::wstring& program() const { return program_; }

private:
    static void copy(const std::wstring& from, const std::wstring& to)
    {
        // Missing runtime DLLs of the other word are fine.
        CopyFileW(from.c_str(), to.c_str(), FALSE);
    }
    static inline int counter_ = 0;
    std::wstring folder_;
    std::wstring program_;
};

// Runs the child test in a folder with these stand-ins, expecting a code.
int RunProbe(const std::vector<std::wstring>& present, int expected)
{
    ProbeFolder folder(present);
    SetEnvironmentVariableW(L"STIMGATE_DXPROBE_EXPECT", std::to_wstring(expected).c_str());
    const int code = childrun::run(folder.program(),
                                   L"\"" + folder.program() + L"\" " + childrun::child_arguments("DxprobeChild.*"),
                                   240000);
    SetEnvironmentVariableW(L"STIMGATE_DXPROBE_EXPECT", nullptr);
    return code;
}

TEST(DxprobeChild, AnswersTheExpectedCodeAndLeavesNothingLoaded)
{
    if (!childrun::in_child())
        GTEST_SKIP() << "runs in a child process of Dxprobe";
    const char* expected = std::getenv("STIMGATE_DXPROBE_EXPECT");
    ASSERT_NE(expected, nullptr);
    mexhost::MexModule probe(L"dxprobe.mexw" + Word());
    ASSERT_TRUE(probe.loaded());
    // Arguments and the number of outputs change nothing.
    for (int nlhs : {0, 1}) {
        auto result = nlhs ? probe.call(1, {mexhost::D(7), mexhost::S("x")}) : probe.call(0, {});
        ASSERT_TRUE(result.ok()) << result.error_text();
        ASSERT_NE(result.out(0), nullptr);
        EXPECT_EQ(mexhost::scalar(result.out(0)), std::atof(expected));
    }
    for (const wchar_t* dll : Media)
        EXPECT_EQ(GetModuleHandleW(dll), nullptr) << "still loaded";
}

TEST(Dxprobe, CodesFollowWhichLibrariesLoad)
{
    struct Case
    {
        std::vector<std::wstring> present;
        int code;
    };
    const Case cases[] = {
        {{L"mfplat.dll", L"d3dx9_43.dll", L"XAudio2_7.dll"}, 0},
        {{L"d3dx9_43.dll", L"XAudio2_7.dll"}, 2},
        {{L"mfplat.dll", L"d3dx9_43.dll"}, 1},
        {{L"XAudio2_7.dll"}, 1},
        {{}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.present.size());
        EXPECT_EQ(RunProbe(c.present, c.code), 0);
    }
}

} // namespace
