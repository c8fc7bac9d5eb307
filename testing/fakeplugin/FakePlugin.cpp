// The fake acquisition plug-in: built as acqni_<word>.dll, copied under any
// plug-in name into a folder beside a copy of acqcore, and steered by its
// sidecar file (see FakeConfig.h).

#include <windows.h>

#include <cstdio>
#include <exception>

#include "DaqAdaptorManager.h"
#include "FakeAdaptor.h"
#include "daq_error.h"

#define FAKEPLUGIN_EXPORT extern "C" __declspec(dllexport)

#ifdef FAKEPLUGIN_WITH_DEPENDENCY
extern "C" __declspec(dllimport) int FakeDependencyValue();
#endif

namespace {

// An exception class whose code (what, the destructor, the vtable) lives in
// this library, as a vendor library's or a plug-in's own would.
class PluginFailure : public std::exception
{
public:
    explicit PluginFailure(const CStringEx& message)
    {
        snprintf(text_, sizeof text_, "%s", message.c_str());
    }
    const char* what() const noexcept override { return text_; }

private:
    char text_[512];
};

} // namespace

FAKEPLUGIN_EXPORT DaqAdaptor* CreateObject()
{
    FakeConfig config = FakeConfig::Load();
#ifdef FAKEPLUGIN_WITH_DEPENDENCY
    if (FakeDependencyValue() != 42)
        return nullptr;
#endif
    if (config.mode == "throw")
        throw daq_error(std::string(config.message));
    if (config.mode == "throwown")
        throw PluginFailure(config.message);
    if (config.mode == "warn")
        throw daq_warning(std::string(config.message));
    if (config.mode == "null")
        return nullptr;
    if (config.mode == "bare")
        return new BareAdaptor(config);
    return new FakeAdaptor(config);
}

// Fake adaptors alive in this process: a test's leak check.
FAKEPLUGIN_EXPORT int FakeAdaptorsAlive()
{
    return FakeAdaptor::alive;
}

// For hosts that do not link acqcore themselves: runs a software-clocked
// task on an adaptor of its own for ms milliseconds and deletes it all
// again (stopping the task first, or leaving that to its destructor).
// Returns the samples acquired, or -1 on failure.
FAKEPLUGIN_EXPORT int FakeRunClockedTask(int ms, int stopFirst)
{
    try {
        FakeConfig config;
        FakeAdaptor adaptor(config);
        if (!adaptor.CreateAITask("Dev1", 1))
            return -1;
        AITask* task = adaptor.GetAITask("Dev1", 1);
        task->set("FakeClocked", Property(1.0));
        task->start();
        Sleep(ms);
        int samples = static_cast<int>(task->samplesAcquired());
        if (stopFirst)
            task->stop();
        return samples;
    } catch (const std::exception&) {
        return -1;
    }
}

// For hosts that do not link acqcore: makes a manager, as the gateway
// would, and writes the installed adaptor names, joined by ",", into out.
// Returns the number of names, or -1 when the manager failed.
FAKEPLUGIN_EXPORT int FakeListAdaptors(char* out, int size)
{
    try {
        DaqAdaptorManager manager;
        std::vector<CStringEx> names;
        manager.GetInstalledAdaptors(names, 0);
        std::string joined;
        for (const CStringEx& n : names)
            joined += (joined.empty() ? "" : ",") + n;
        if (out && size > 0)
            snprintf(out, static_cast<size_t>(size), "%s", joined.c_str());
        return static_cast<int>(names.size());
    } catch (const std::exception&) {
        return -1;
    }
}
