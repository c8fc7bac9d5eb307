/*
 * Enumerates DirectShow video-input devices once, at construction. Each device with a name gets a
 * record holding a dense id, the name and its moniker, and WebcamTask objects are built on these
 * records. FriendlyName throws when the property bag cannot be bound or read, and that throw
 * leaves the constructor. The other calls resolve the record through ValidateTracker.
 */
#include "DaqWebcam.h"

#include <dshow.h>

#include "DeviceRecords.h"
#include "ValidateTracker.h"
#include "daq_error.h"

using Microsoft::WRL::ComPtr;

namespace {

// The friendly name a device's property bag holds; empty when it holds none
// that is text.
CStringEx FriendlyName(IMoniker* moniker)
{
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))))
        throw daq_error("DaqWebcam, Fail to get the storage object!");
    // The VARIANT is cleared on every exit: after a failed read, when the conversion throws (the
    // exception is then rethrown), and on normal return.
    VARIANT value;
    VariantInit(&value);
    // Asks Read for text. The bag may still return another type, which is why vt is checked below.
    value.vt = VT_BSTR;
    if (FAILED(bag->Read(L"FriendlyName", &value, nullptr))) {
        VariantClear(&value);
        throw daq_error("DaqWebcam, Fail to read the device name!");
    }
    CStringEx name;
    try {
        // A null or non-text value leaves name empty, and Init then skips the device.
        if (value.vt == VT_BSTR && value.bstrVal)
            name = value.bstrVal;
    } catch (...) {
        VariantClear(&value);
        throw;
    }
    VariantClear(&value);
    return name;
}

} // namespace

DaqWebcam::DaqWebcam()
{
    virtualdevice_ = true;
    active_ = Init();
}

DaqWebcam::~DaqWebcam()
{
    // Every task first (each stops its graph), then the records with their
    // monikers.
    for (auto& device : devices)
        device.second.tasks.clear();
    devices.clear();
}

bool DaqWebcam::Init()
{
    id = "webcam";
    name = "webcam";
    vendor = "Windows";
    description = "DirectShow Capture Graph";
    version = "DirectShow";

    ComPtr<ICreateDevEnum> enumerator;
    // A failure here throws out of the constructor instead of making the adaptor inactive.
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_PPV_ARGS(&enumerator))))
        throw daq_error("DaqWebcam, CoCreateInstance(CLSID_SystemDeviceEnum)");
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE: the category is empty.
    if (enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK || !monikers)
        return false;

    // Reached only when enumeration returned S_OK. Any other result, an error included, has
    // already returned false, leaving the adaptor inactive without throwing.
    ComPtr<IMoniker> moniker;
    // ReleaseAndGetAddressOf drops the previous moniker first, or an empty pointer after a move.
    // The loop ends when Next stops returning S_OK or gives a null moniker.
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK && moniker) {
        CStringEx deviceName = FriendlyName(moniker.Get());
        // An unnamed device takes no id, so the ids stay dense.
        if (deviceName.empty())
            continue;
        CStringEx deviceId;
        // The id is the count so far; for example, the third named camera gets "2".
        deviceId.Format("%d", static_cast<int>(devices.size()));
        WebcamDevice& device = devices[deviceId];
        device.ID = deviceId;
        device.DeviceName = deviceName;
        // The moniker moves into the record, which keeps it until the records are cleared after
        // every task is gone.
        device.moniker = std::move(moniker);
    }
    return !devices.empty();
}

void DaqWebcam::GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor)
{
    ListBoards(boards, name, devices, "videocapture");
    ListAdaptor(adaptor, id, vendor, version, active());
}

void DaqWebcam::GetAIInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    const WebcamDevice& record = ValidateTracker(devices, device);
    info.clear();
    info.emplace_back("AdaptorName", name);
    info.emplace_back("DeviceName", record.DeviceName);
    info.emplace_back("ID", record.ID);
    info.emplace_back("SubsystemType", "VideoCapture");
    info.emplace_back("VendorDriverDiscription", description);
    info.emplace_back("VendorDriverVersion", version);
}

bool DaqWebcam::CreateAITask(const CStringEx& device, uint64_t taskNumber)
{
    WebcamDevice& record = ValidateTracker(devices, device);
    // Making a task builds a graph on the camera, which a task of that
    // number may already hold.
    CreateTaskOnce(record.tasks, taskNumber, [&] { return std::make_unique<WebcamTask>(&record, taskNumber); });
    return true;
}

void DaqWebcam::DeleteAITask(const CStringEx& device, uint64_t taskNumber)
{
    WebcamDevice& record = ValidateTracker(devices, device);
    // Erasing destroys the task; a number that is not present does nothing.
    record.tasks.erase(taskNumber);
}

AITask* DaqWebcam::GetAITask(const CStringEx& device, uint64_t taskNumber)
{
    return FindAITask(ValidateTracker(devices, device).tasks, device, taskNumber);
}
