#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A plug-in folder built for one test: a copy of this test program, of
// acqcore and of the runtime DLLs, and the plug-ins the test chooses (the
// fake plug-in under any plug-in name, or any file of the build folder).
// acqcore stays loaded once a process has it, so each folder layout is
// tested in a child process started from its own folder: runSuite runs one
// gtest suite of this program there (testing/childrun), whose tests check
// InChild() (skip when false) so that they only run in the layout. The
// folder is removed with the object.
class PluginLayout
{
public:
    // name: the folder's name under this run's temporary folder; deep: make
    // the path longer than 260 characters (and non-ASCII).
    explicit PluginLayout(const std::wstring& name, bool deep = false);
    ~PluginLayout();
    PluginLayout(const PluginLayout&) = delete;
    PluginLayout& operator=(const PluginLayout&) = delete;

    // The fake plug-in under file name prefix + word + ".dll" ("acqni_"),
    // with a sidecar of the given "key=value" lines (none when empty).
    // dependent: the variant that imports fakeplugin_dependency.dll, which is
    // put beside it.
    void addFakePlugin(const std::wstring& prefix, const std::vector<std::wstring>& sidecar, bool dependent = false);
    // Any file from the build folder under a plug-in's name.
    void addFileAs(const std::wstring& binFile, const std::wstring& prefix);
    void addBytesAs(const std::string& bytes, const std::wstring& prefix);
    void addProgram(const std::wstring& binFile);

    const std::wstring& folder() const { return folder_; }
    std::wstring pluginPath(const std::wstring& prefix) const;

    // Runs a program of the folder with arguments; returns its exit code, or
    // -1 when it had to be killed after timeoutMs.
    int run(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs = 120000) const;
    // Runs this test program's tests of one suite in the folder.
    int runSuite(const std::string& suite) const;

    static std::wstring PlatformWord();
    static std::wstring BuildFolder();
    // True in a child started by runSuite.
    static bool InChild();

private:
    std::wstring folder_;
    std::wstring root_;
};
