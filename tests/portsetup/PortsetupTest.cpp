// portsetup run as a user runs it, against the stand-in port driver beside
// it, whose open check answers as the environment says.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Finds the tool beside this test's executable by cutting the module path at its last backslash.
// It picks portsetup64.exe or portsetup32.exe to match this process's pointer size, so each test
// build runs the tool of its own bitness.
std::wstring ToolPath()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder = folder.substr(0, folder.find_last_of(L'\\'));
    return folder + (sizeof(void*) == 8 ? L"\\portsetup64.exe" : L"\\portsetup32.exe");
}

struct ToolRun
{
    std::string output;
    // Starts as all ones and is overwritten only when the child exits within the wait, so a tool
    // that never started or hung cannot pass the checks for exit code 0.
    DWORD exitCode = 0xFFFFFFFF;
};

// Runs the tool with its output piped here and the driver's answers set.
ToolRun RunTool(const wchar_t* answers, const std::wstring& arguments)
{
    ToolRun run;
    // Set before CreateProcessW, whose null environment argument gives the child a copy of this
    // process's environment. It is removed right after, so no later run sees it.
    SetEnvironmentVariableW(L"STIMGATE_INPOUT_OPEN", answers);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    std::wstring command = L"\"" + ToolPath() + L"\" " + arguments;
    const BOOL started = CreateProcessW(ToolPath().c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // This process's copy of the write end must be closed before reading. The pipe reports its end
    // only when every write handle is gone, so keeping it would block the read loop after the tool
    // exits.
    CloseHandle(writeEnd);
    SetEnvironmentVariableW(L"STIMGATE_INPOUT_OPEN", nullptr);
    if (started) {
        char buffer[512];
        DWORD read = 0;
        // Drains the output before waiting for the exit, so a tool that writes more than the pipe
        // holds is not left stuck while this waits for it.
        while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
            run.output.append(buffer, read);
        if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &run.exitCode);
        else
            TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return run;
}

const std::string Installed = "The Inpout32 driver is installed.\r\n";
const std::string NotInstalled = "The Inpout32 driver is not installed.\r\n";

TEST(Portsetup, EachLineReportsItsOwnCheck)
{
    struct Case
    {
        const wchar_t* answers;
        const wchar_t* arguments;
        std::string output;
    };
    // Each comma-separated answer is the driver's reply to one open check, and each check prints
    // one line. As the first two cases show, a single answer yields both lines.
    const Case cases[] = {
        {L"1", L"", Installed + Installed},
        {L"0", L"", NotInstalled + NotInstalled},
        {L"0,1", L"", NotInstalled + Installed},
        {L"1,0", L"/uninstall extra", Installed + NotInstalled},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.answers, c.arguments);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.exitCode, 0u);
    }
}

TEST(Portsetup, AsksForAdministratorRights)
{
    HMODULE tool = LoadLibraryExW(ToolPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(tool, nullptr);
    // Type 24 is RT_MANIFEST and ID 1 is the manifest Windows reads when it starts an executable.
    // The image is only mapped as data, so none of the tool runs.
    HRSRC found = FindResourceW(tool, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest";
    const char* text = static_cast<const char*>(LockResource(LoadResource(tool, found)));
    const std::string manifest(text, SizeofResource(tool, found));
    EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);
    EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
    FreeLibrary(tool);
}

} // namespace
