#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NiSimHooks.h"
#include "PluginLayout.h"

// A plug-in folder with acqni and the simulated NI-DAQmx driver beside it,
// the driver's devices described by a sidecar text (NiBoards). Tests run in
// it as a child process (PluginLayout::runSuite).
class NiLayout
{
public:
    NiLayout(const std::wstring& name, const std::string& sidecar);
    int runSuite(const std::string& suite) const { return layout_.runSuite(suite); }
    const PluginLayout& layout() const { return layout_; }

private:
    PluginLayout layout_;
};

// Writes the simulated driver's sidecar (nicaiu.sim) into a folder that
// holds the driver.
void WriteNiSidecar(const std::wstring& folder, const std::string& sidecar);

// Sidecar texts of the simulated driver.
namespace NiBoards {
// Dev1: 16 analog inputs, 2 outputs looped back to ai8 and ai9, port0
// (in/out, looped to port1), port1 (in), port2 (out). Dev2: digital only,
// ports port0, port1, port10 with lines 2 and 10. Dev10: 4 single-ended
// inputs and an output, none hardware-timed. Listed Dev1, Dev2, Dev10.
std::string Standard(bool manualClock = false);
// Dev3: digital only, 72 input lines (port0 and port1 of 32 lines, port2 of
// 8), more than a sampled word holds.
std::string Wide();
// One device of its own for the odd cases, named by the test.
std::string One(const std::string& device, const std::string& keys);
} // namespace NiBoards

// The driver's test hooks in this process (the driver must be loaded, by
// acqni through the manager).
class NiSim
{
public:
    NiSim();
    bool loaded() const { return module_ != nullptr; }
    void advance(uint64_t microseconds) const { advance_(microseconds); }
    // Advances in whole milliseconds.
    void advanceMs(uint64_t ms) const { advance_(ms * 1000); }
    uint64_t nowUs() const { return now_(); }
    void setManualClock(bool on) const { manual_(on ? 1 : 0); }
    void fail(const char* function, int32_t code, const char* text) const { fail_(function, code, text); }
    void setInput(const char* line, int value) const { setDi_(line, value); }
    int output(const char* line) const { return getDo_(line); }
    double level(const char* channel) const { return aoLevel_(channel); }
    std::string log() const;
    uint32_t count(const char* function) const { return logCount_(function); }
    void clearLog() const { logClear_(); }
    uint32_t tasks() const { return taskCount_(); }
    // How long each driver callback ran, in seconds.
    std::vector<double> callbackSeconds() const;

private:
    HMODULE module_ = nullptr;
    nisim_advance_us_fn advance_ = nullptr;
    nisim_now_us_fn now_ = nullptr;
    nisim_set_manual_clock_fn manual_ = nullptr;
    nisim_fail_fn fail_ = nullptr;
    nisim_set_di_fn setDi_ = nullptr;
    nisim_get_do_fn getDo_ = nullptr;
    nisim_ao_level_fn aoLevel_ = nullptr;
    nisim_log_text_fn logText_ = nullptr;
    nisim_log_count_fn logCount_ = nullptr;
    nisim_log_clear_fn logClear_ = nullptr;
    nisim_task_count_fn taskCount_ = nullptr;
    nisim_callback_seconds_fn callbackSeconds_ = nullptr;
};
