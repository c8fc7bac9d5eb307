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

#include "ChildFolder.h"
#include "ChildRun.h"
#include "MexHost.h"

namespace {

const wchar_t* const Media[] = {L"mfplat.dll", L"d3dx9_43.dll", L"XAudio2_7.dll"};

std::wstring Word()
{
    return sizeof(void*) == 8 ? L"64" : L"32";
}

// Runs the child test in a folder with these stand-ins, expecting a code.
int RunProbe(const std::vector<std::wstring>& present, int expected)
{
    // This program, the MEX layer and dxprobe, with the chosen stand-ins.
    std::vector<std::wstring> files = {L"libmx.dll", L"libmex.dll", L"dxprobe.mexw" + Word()};
    for (const std::wstring& dll : present)
        files.push_back(L"dxprobe_stubs\\" + dll);
    childrun::ChildFolder folder(L"dxprobe", files);
    SetEnvironmentVariableW(L"STIMGATE_DXPROBE_EXPECT", std::to_wstring(expected).c_str());
    const int code = folder.run_tests("DxprobeChild.*", 240000);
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
