/*
 * Helpers shared by the EyeLink tests. EyeLinkLayout copies the plug-in and the simulated library
 * into a fresh folder, then runs a named suite there. EyeLinkSim is built inside that child only
 * after acqeyelink has loaded the library. It resolves every simulator hook by name and throws if
 * the module or any hook is missing, so a test never calls through a null pointer. Its text hooks
 * come back as split lines. Numbers and Text build the Property values the tasks are set with.
 */
#pragma once

// Shared by the EyeLink tests: they run in a child process started in a
// folder with acqcore, acqeyelink and our simulated eyelink_core beside it
// (EyeLinkLayout), and drive the simulated tracker through its hooks.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DaqAdaptorManager.h"
#include "EyeLinkSimHooks.h"
#include "PluginLayout.h"
#include "ManagerChecks.h"
#include "daq_error.h"

#ifdef _WIN64
// The library name depends on bitness; the same name is used to copy the library and to find it
// once loaded.
#define EYELINK_CORE_FILE L"eyelink_core64.dll"
#else
#define EYELINK_CORE_FILE L"eyelink_core.dll"
#endif

// acqeyelink beside acqcore, the simulated library beside both.
class EyeLinkLayout
{
public:
    explicit EyeLinkLayout(const std::wstring& name) : layout_(name)
    {
        layout_.addFileAs(L"acqeyelink_" + PluginLayout::PlatformWord() + L".dll", L"acqeyelink_");
        const std::wstring core = std::wstring(L"\\") + EYELINK_CORE_FILE;
        // The source is the eyelink_core subfolder of the build folder. FALSE lets an earlier copy
        // be overwritten. A failed copy throws, so no suite runs without the library beside the
        // plug-in.
        if (!CopyFileW((PluginLayout::BuildFolder() + L"\\eyelink_core" + core).c_str(),
                       (layout_.folder() + core).c_str(), FALSE))
            throw std::runtime_error("cannot copy the simulated eyelink_core");
    }
    int runSuite(const std::string& suite) const { return layout_.runSuite(suite); }

private:
    PluginLayout layout_;
};

// The simulated tracker's hooks, in the library acqeyelink loaded.
class EyeLinkSim
{
public:
    // GetModuleHandleW finds only a module already loaded in this process and adds no reference,
    // so the hooks stay valid only while acqeyelink keeps the library loaded.
    EyeLinkSim() : module_(GetModuleHandleW(EYELINK_CORE_FILE))
    {
        if (!module_)
            throw std::runtime_error("eyelink_core is not loaded");
        reset = Hook<eyelink_sim_reset_fn>("eyelink_sim_reset");
        setEye = Hook<eyelink_sim_set_eye_fn>("eyelink_sim_set_eye");
        setManual = Hook<eyelink_sim_set_manual_fn>("eyelink_sim_set_manual");
        push = Hook<eyelink_sim_push_sample_fn>("eyelink_sim_push_sample");
        lastRead = Hook<eyelink_sim_last_read_fn>("eyelink_sim_last_read");
        fail = Hook<eyelink_sim_fail_fn>("eyelink_sim_fail");
        connected = Hook<eyelink_sim_state_fn>("eyelink_sim_connected");
        recording = Hook<eyelink_sim_state_fn>("eyelink_sim_recording");
        hook = Hook<eyelink_sim_hook_fn>("eyelink_sim_hook");
        callHook = Hook<eyelink_sim_call_hook_fn>("eyelink_sim_call_hook");
        commands_ = Hook<eyelink_sim_text_fn>("eyelink_sim_commands");
        calls_ = Hook<eyelink_sim_text_fn>("eyelink_sim_calls");
        hookCalls_ = Hook<eyelink_sim_text_fn>("eyelink_sim_hook_calls");
    }

    std::vector<std::string> commands() const { return Lines(commands_); }
    std::vector<std::string> calls() const { return Lines(calls_); }
    std::vector<std::string> hookCalls() const { return Lines(hookCalls_); }

    eyelink_sim_reset_fn reset;
    eyelink_sim_set_eye_fn setEye;
    eyelink_sim_set_manual_fn setManual;
    eyelink_sim_push_sample_fn push;
    eyelink_sim_last_read_fn lastRead;
    eyelink_sim_fail_fn fail;
    eyelink_sim_state_fn connected;
    eyelink_sim_state_fn recording;
    eyelink_sim_hook_fn hook;
    eyelink_sim_call_hook_fn callHook;

private:
    template <typename F>
    F Hook(const char* name) const
    {
        // Each hook is an exported function of the simulated library, cast to its declared type; a
        // missing export throws with its name.
        auto f = reinterpret_cast<F>(GetProcAddress(module_, name));
        if (!f)
            throw std::runtime_error(std::string("the simulated eyelink_core lacks ") + name);
        return f;
    }

    static std::vector<std::string> Lines(eyelink_sim_text_fn read)
    {
        // The first call, with no buffer, returns the text length; one extra byte leaves room for
        // the terminator, which is then trimmed. For example, a length of 7 gives an 8-byte buffer
        // that is resized back to 7.
        std::string text(read(nullptr, 0) + 1, '\0');
        read(&text[0], text.size());
        text.resize(text.size() - 1);
        std::vector<std::string> lines;
        size_t start = 0;
        // Only newline-terminated lines are kept, so text after the last newline is dropped and
        // empty text gives no lines.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    HMODULE module_;
    eyelink_sim_text_fn commands_;
    eyelink_sim_text_fn calls_;
    eyelink_sim_text_fn hookCalls_;
};

// The values form a rows-by-cols numeric property under the given name.
inline Property Numbers(const char* name, std::vector<double> values, size_t rows, size_t cols)
{
    return Property(CStringEx(name), values, rows, cols);
}

inline Property Text(const char* name, const char* text)
{
    return Property(CStringEx(name), text);
}
