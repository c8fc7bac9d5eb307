// Winsock's header must come before windows.h.
#include <winsock2.h>

#include "DaqAdaptorManager.h"

#include <exception>
#include <memory>
#include <string>

#include "DaqGZX2.h"
#include "DaqISCAN.h"
#include "DaqJoystick.h"
#include "DaqMouse.h"
#include "DaqMyEyeTracker.h"
#include "DaqParallel.h"
#include "DaqSerialPort.h"
#include "DaqTOMrs.h"
#include "DaqWebcam.h"
// After DirectShow's headers: the audio headers define some of their types
// in a way DirectShow's then redefine.
#include "DaqWasapi.h"
#include "DaqWinsound.h"
#include "ModuleFolder.h"
#include "daq_error.h"

namespace {

#ifdef _WIN64
const wchar_t kPlatformWord[] = L"x64";
#else
const wchar_t kPlatformWord[] = L"x86";
#endif

// No critical-error, general-fault, alignment-fault or open-file dialogs
// while plug-ins load: a missing or broken one must not stop the script.
constexpr UINT kQuietErrorMode = SEM_NOOPENFILEERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT | SEM_NOGPFAULTERRORBOX |
                                 SEM_FAILCRITICALERRORS;

// Sets the quiet error mode and puts back whatever mode the host had.
class QuietErrorMode
{
public:
    QuietErrorMode() : previous_(SetErrorMode(kQuietErrorMode)) {}
    ~QuietErrorMode() { SetErrorMode(previous_); }
    QuietErrorMode(const QuietErrorMode&) = delete;
    QuietErrorMode& operator=(const QuietErrorMode&) = delete;

private:
    UINT previous_;
};

using AdaptorFactory = DaqAdaptor* (*)();

// The built-in adaptors, created after the plug-ins in this order: winsound,
// parallel, mouse, joystick, webcam, serial, wasapi, myeye, gzx2, iscan,
// tomrs. Each constructor runs its own initialisation and sets its active
// flag. An adaptor joins the list, in its place, once it is built.
template <typename Adaptor>
DaqAdaptor* Make()
{
    return new Adaptor();
}

const std::vector<AdaptorFactory>& BuiltInAdaptors()
{
    static const std::vector<AdaptorFactory> factories = {
        &Make<DaqWinsound>,
        &Make<DaqParallel>,
        &Make<DaqMouse>,
        &Make<DaqJoystick>,
        &Make<DaqWebcam>,
        &Make<DaqSerialPort>,
        &Make<DaqWasapi>,
        &Make<DaqMyEyeTracker>,
        &Make<DaqGZX2>,
        &Make<DaqISCAN>,
        &Make<DaqTOMrs>,
    };
    return factories;
}

} // namespace

DaqAdaptorManager::DaqAdaptorManager()
    : comResult_(static_cast<int32_t>(0x80004005)), // COM is the host's business
      winsockResult_(-1),
      acqni_(nullptr),
      acqoculant_(nullptr),
      acqeyelink_(nullptr)
{
    // A constructor that throws gets no destructor call, so a failing
    // plug-in or adaptor has everything made so far undone here. Undoing it
    // unloads the plug-ins, and a plug-in's exception may be of a class
    // whose code lives in one of them: so the text is taken and the
    // exception destroyed first, and a daq_error (a daq_warning stays one)
    // carries the text on, unchanged.
    std::string text;
    bool warning = false;
    try {
        build();
        return;
    } catch (const daq_warning& w) {
        text = w.what();
        warning = true;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "DaqAdaptorManager::DaqAdaptorManager, an adaptor failed with an unknown exception";
    }
    teardown();
    if (warning)
        throw daq_warning(std::move(text));
    throw daq_error(std::move(text));
}

DaqAdaptorManager::~DaqAdaptorManager()
{
    teardown();
}

void DaqAdaptorManager::build()
{
    WSADATA data;
    winsockResult_ = WSAStartup(MAKEWORD(2, 2), &data);
    loadPlugins(acqcore_detail::AcqcoreFolder());
    for (AdaptorFactory make : BuiltInAdaptors())
        AddAdaptor(make());
}

void DaqAdaptorManager::loadPlugins(const std::wstring& folder)
{
    if (folder.empty())
        return;
    QuietErrorMode quiet;
    struct Plugin {
        const wchar_t* prefix;
        HMODULE* handle;
    };
    const Plugin plugins[] = {{L"acqni_", &acqni_}, {L"acqoculant_", &acqoculant_}, {L"acqeyelink_", &acqeyelink_}};
    for (const Plugin& plugin : plugins) {
        // By full path, and with the plug-in's own folder searched first for
        // what it imports (the relay library, vendor libraries beside it).
        *plugin.handle = acqcore_detail::LoadModuleFrom(folder, plugin.prefix + std::wstring(kPlatformWord) + L".dll");
        if (!*plugin.handle)
            continue;
        auto create = reinterpret_cast<CreateObjectFunction>(GetProcAddress(*plugin.handle, "CreateObject"));
        if (create)
            AddAdaptor(create());
    }
}

// Adaptors in name order (each deletes its devices' tasks), then the
// plug-ins, then Winsock. acqoculant stays loaded for the life of the
// process.
void DaqAdaptorManager::teardown()
{
    for (auto& entry : adaptors_)
        delete entry.second;
    adaptors_.clear();
    if (acqni_)
        FreeLibrary(acqni_);
    if (acqeyelink_)
        FreeLibrary(acqeyelink_);
    acqni_ = acqeyelink_ = nullptr;
    if (winsockResult_ == 0)
        WSACleanup();
    winsockResult_ = -1;
}

void DaqAdaptorManager::AddAdaptor(DaqAdaptor* adaptor)
{
    std::unique_ptr<DaqAdaptor> owned(adaptor);
    if (!owned || !owned->active())
        return;
    CStringEx key = owned->GetAdaptorName();
    if (adaptors_.count(key))
        return;
    adaptors_.emplace(key, owned.get());
    owned.release();
}

DaqAdaptor* DaqAdaptorManager::ValidateAdaptor(const CStringEx& name)
{
    auto it = adaptors_.find(name);
    if (it == adaptors_.end())
        throw daq_error("Failure to find the requested data acquisition adaptor: %s", name.c_str());
    return it->second;
}

void DaqAdaptorManager::GetInstalledAdaptors(std::vector<CStringEx>& names, int filter)
{
    names.clear();
    for (const auto& entry : adaptors_) {
        bool isVirtual = entry.second->virtualdevice();
        if ((filter == 1 && isVirtual) || (filter == 2 && !isVirtual))
            continue;
        names.push_back(entry.first);
    }
}

void DaqAdaptorManager::GetBoardInfo(const CStringEx& adaptor, std::vector<Property>& boards,
                                     std::vector<Property>& adaptorInfo)
{
    ValidateAdaptor(adaptor)->GetBoardInfo(boards, adaptorInfo);
}

void DaqAdaptorManager::GetAIInfo(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber,
                                  std::vector<Property>& info)
{
    ValidateAdaptor(adaptor)->GetAIInfo(device, taskNumber, info);
}

void DaqAdaptorManager::GetAOInfo(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber,
                                  std::vector<Property>& info)
{
    ValidateAdaptor(adaptor)->GetAOInfo(device, taskNumber, info);
}

void DaqAdaptorManager::GetDIOInfo(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber,
                                   std::vector<Property>& info)
{
    ValidateAdaptor(adaptor)->GetDIOInfo(device, taskNumber, info);
}

bool DaqAdaptorManager::CreateAITask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber)
{
    return ValidateAdaptor(adaptor)->CreateAITask(device, taskNumber);
}

bool DaqAdaptorManager::CreateAOTask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber)
{
    return ValidateAdaptor(adaptor)->CreateAOTask(device, taskNumber);
}

bool DaqAdaptorManager::CreateDIOTask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber)
{
    return ValidateAdaptor(adaptor)->CreateDIOTask(device, taskNumber);
}

void DaqAdaptorManager::DeleteAITask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber)
{
    ValidateAdaptor(adaptor)->DeleteAITask(device, taskNumber);
}

void DaqAdaptorManager::DeleteAOTask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber)
{
    ValidateAdaptor(adaptor)->DeleteAOTask(device, taskNumber);
}

void DaqAdaptorManager::DeleteDIOTask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber)
{
    ValidateAdaptor(adaptor)->DeleteDIOTask(device, taskNumber);
}

AITask* DaqAdaptorManager::GetAITask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber)
{
    return ValidateAdaptor(adaptor)->GetAITask(device, taskNumber);
}

AOTask* DaqAdaptorManager::GetAOTask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber)
{
    return ValidateAdaptor(adaptor)->GetAOTask(device, taskNumber);
}

DIOTask* DaqAdaptorManager::GetDIOTask(const CStringEx& adaptor, const CStringEx& device, uint64_t taskNumber)
{
    return ValidateAdaptor(adaptor)->GetDIOTask(device, taskNumber);
}
