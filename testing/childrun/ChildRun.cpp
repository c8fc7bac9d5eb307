#include "ChildRun.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <vector>

namespace childrun {

namespace {

// On a child's command line; gtest passes on flags it does not know.
const wchar_t kChildFlag[] = L"--stimgate-test-child";

// Installed in every program that can start children, and active in the
// children only. It listens for the end of the run rather than tearing
// down an environment: gtest sets up no environment when no test matched.
class ChildRunCheck : public testing::EmptyTestEventListener {
public:
    void OnTestIterationEnd(const testing::UnitTest& run, int) override
    {
        if (in_child() && (run.test_to_run_count() == 0 || run.skipped_test_count() > 0))
            ADD_FAILURE() << "the child ran none of the tests it was asked to run, or skipped one";
    }
};

bool Install()
{
    testing::UnitTest::GetInstance()->listeners().Append(new ChildRunCheck);
    return true;
}
const bool kChildRunCheckInstalled = Install();

std::wstring this_program()
{
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), n);
}

} // namespace

bool in_child()
{
    return std::wcsstr(GetCommandLineW(), kChildFlag) != nullptr;
}

std::wstring child_arguments(const std::string& gtest_filter)
{
    return std::wstring(kChildFlag) + L" --gtest_color=no --gtest_filter=" +
           std::wstring(gtest_filter.begin(), gtest_filter.end());
}

int run(const std::wstring& application, std::wstring command_line, unsigned timeout_ms)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(application.c_str(), &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        return -2;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, static_cast<UINT>(-1));
        WaitForSingleObject(process.hProcess, 5000);
        code = static_cast<DWORD>(-1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

int run_tests(const std::string& gtest_filter, unsigned timeout_ms)
{
    const std::wstring program = this_program();
    return run(program, L"\"" + program + L"\" " + child_arguments(gtest_filter), timeout_ms);
}

} // namespace childrun
