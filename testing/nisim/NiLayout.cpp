/*
 * Sets up a plug-in folder holding acqni, the simulated NI-DAQmx driver and the driver's sidecar,
 * and builds the sidecar texts that describe the simulated devices. NiLayout copies acqni and
 * nicaiu.dll into the layout, then writes nicaiu.sim beside them. NiSim finds the driver already
 * loaded in this process and resolves each hook by name. A missing export therefore fails at
 * construction rather than at first use.
 */
#include "NiLayout.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

void CopyFileInto(const std::wstring& from, const std::wstring& to)
{
    // FALSE lets the copy overwrite an existing target; any failure throws.
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
        throw std::runtime_error("cannot copy into an NI layout");
}


// Resolves one exported hook and casts it to the given function pointer type. A missing export
// throws with its name.
template <typename F>
F Hook(HMODULE module, const char* name)
{
    auto f = reinterpret_cast<F>(GetProcAddress(module, name));
    if (!f)
        throw std::runtime_error(std::string("the simulated driver lacks ") + name);
    return f;
}

} // namespace

void WriteNiSidecar(const std::wstring& folder, const std::string& sidecar)
{
    // CREATE_ALWAYS replaces any earlier sidecar in the folder, and no sharing is allowed while
    // the file is written.
    HANDLE file = CreateFileW((folder + L"\\nicaiu.sim").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot write the NI sidecar");
    DWORD written = 0;
    WriteFile(file, sidecar.data(), static_cast<DWORD>(sidecar.size()), &written, nullptr);
    CloseHandle(file);
}

NiLayout::NiLayout(const std::wstring& name, const std::string& sidecar) : layout_(name)
{
    layout_.addFileAs(L"acqni_" + PluginLayout::PlatformWord() + L".dll", L"acqni_");
    // The driver comes from the build folder's nicaiu subfolder and keeps the name nicaiu.dll,
    // which NiSim looks up.
    CopyFileInto(PluginLayout::BuildFolder() + L"\\nicaiu\\nicaiu.dll", layout_.folder() + L"\\nicaiu.dll");
    // The sidecar goes into the same folder as the driver.
    WriteNiSidecar(layout_.folder(), sidecar);
}

namespace NiBoards {

std::string Standard(bool manualClock)
{
    // Each line is key=value. A device= line starts a device, and the keys prefixed with its name
    // describe it. manualClock picks clock=manual over clock=realtime.
    return std::string("version=20.1\n") + (manualClock ? "clock=manual\n" : "clock=realtime\n") +
           "device=Dev1\n"
           "Dev1.product=PCIe-6353\n"
           "Dev1.ai=16\n"
           "Dev1.ai_ranges=-10,10,-5,5,-1,1,-0.2,0.2\n"
           "Dev1.ai_gains=0.5,1,2,5,10,100,200\n"
           "Dev1.ai_termcfg=7\n"
           "Dev1.ai_coupling=2\n"
           "Dev1.ai_simultaneous=0\n"
           "Dev1.ai_rate=0.1,250000\n"
           "Dev1.ai_resolution=16\n"
           "Dev1.ao=2\n"
           "Dev1.ao_ranges=-10,10,-5,5\n"
           "Dev1.ao_rate=0.1,900000\n"
           "Dev1.ao_resolution=16\n"
           "Dev1.di_lines=port0/line0-7,port1/line0-7\n"
           "Dev1.do_lines=port0/line0-7,port2/line0-2\n"
           "Dev1.loop_ao=ai8,ai9\n"
           "Dev1.loop_dio=port0>port1\n"
           "device=Dev2\n"
           "Dev2.product=PCI-6509\n"
           "Dev2.di_lines=port10/line10,port10/line2,port1/line10,port1/line2,port0/line10,port0/line2\n"
           "Dev2.do_lines=port10/line2,port10/line10\n"
           "device=Dev10\n"
           "Dev10.product=USB-6008\n"
           "Dev10.ai=4\n"
           "Dev10.ai_ranges=-10,10,-1,1\n"
           "Dev10.ai_termcfg=1\n"
           "Dev10.ai_coupling=3\n"
           "Dev10.ai_simultaneous=1\n"
           "Dev10.ai_resolution=12\n"
           "Dev10.ao=1\n"
           "Dev10.ao_ranges=0,5\n"
           "Dev10.ao_resolution=12\n";
}

std::string Wide()
{
    // Built with One, so each key line gets the Dev3. prefix.
    return One("Dev3", "product=PCIe-6509\ndi_lines=port0/line0-31,port1/line0-31,port2/line0-7\n");
}

// For example, One("Dev4", "ai=2\nao=1") gives version=20.1, device=Dev4, Dev4.ai=2 and Dev4.ao=1,
// one per line.
std::string One(const std::string& device, const std::string& keys)
{
    std::string text = "version=20.1\ndevice=" + device + "\n";
    size_t start = 0;
    while (start < keys.size()) {
        size_t end = keys.find('\n', start);
        if (end == std::string::npos)
            end = keys.size();
        // Empty lines are dropped, and a last line with no newline is still taken.
        if (end > start)
            text += device + "." + keys.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return text;
}

} // namespace NiBoards

// Finds the driver only if it is already loaded in this process. Otherwise every hook stays null
// and loaded() is false.
NiSim::NiSim() : module_(GetModuleHandleW(L"nicaiu.dll"))
{
    if (!module_)
        return;
    advance_ = Hook<nisim_advance_us_fn>(module_, "nisim_advance_us");
    now_ = Hook<nisim_now_us_fn>(module_, "nisim_now_us");
    manual_ = Hook<nisim_set_manual_clock_fn>(module_, "nisim_set_manual_clock");
    fail_ = Hook<nisim_fail_fn>(module_, "nisim_fail");
    setDi_ = Hook<nisim_set_di_fn>(module_, "nisim_set_di");
    getDo_ = Hook<nisim_get_do_fn>(module_, "nisim_get_do");
    aoLevel_ = Hook<nisim_ao_level_fn>(module_, "nisim_ao_level");
    logText_ = Hook<nisim_log_text_fn>(module_, "nisim_log_text");
    logCount_ = Hook<nisim_log_count_fn>(module_, "nisim_log_count");
    logClear_ = Hook<nisim_log_clear_fn>(module_, "nisim_log_clear");
    taskCount_ = Hook<nisim_task_count_fn>(module_, "nisim_task_count");
    callbackSeconds_ = Hook<nisim_callback_seconds_fn>(module_, "nisim_callback_seconds");
}

std::string NiSim::log() const
{
    // The buffer is sized from a first call without a buffer, plus one char. Because of the zero
    // fill, the returned string stops at the first terminator.
    std::vector<char> text(logText_(nullptr, 0) + 1, '\0');
    logText_(text.data(), static_cast<uint32_t>(text.size()));
    return text.data();
}

std::vector<double> NiSim::callbackSeconds() const
{
    // Sized from a count-only call. The result keeps no more values than both the second call's
    // count and the vector's size allow.
    std::vector<double> seconds(callbackSeconds_(nullptr, 0));
    const uint32_t held = callbackSeconds_(seconds.data(), static_cast<uint32_t>(seconds.size()));
    seconds.resize(std::min<size_t>(held, seconds.size()));
    return seconds;
}
