#include "TrackerAdaptor.h"

#include "ValidateTracker.h"
#include "daq_error.h"

TrackerAdaptor::TrackerAdaptor() = default;

TrackerAdaptor::~TrackerAdaptor()
{
    clear_devices();
}

void TrackerAdaptor::clear_devices()
{
    // Tasks first: each stops and ends its receive thread.
    for (auto& device : devices)
        device.second.tasks.clear();
    devices.clear();
}

void TrackerAdaptor::initialise(const char* adaptorId, const char* adaptorName, const char* adaptorVendor,
                                const char* adaptorDescription, const char* adaptorVersion, const char* deviceName)
{
    id = adaptorId;
    name = adaptorName;
    vendor = adaptorVendor;
    description = adaptorDescription;
    version = adaptorVersion;
    TrackerDevice& device = devices["0"];
    device.DeviceName = deviceName;
    device.ID = "0";
    device.MaxSampleRate = 1000;
    device.MinSampleRate = 1;
}

void TrackerAdaptor::GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor)
{
    boards.clear();
    adaptor.clear();

    std::vector<CStringEx> names;
    std::vector<CStringEx> ids;
    for (const auto& device : devices) {
        names.push_back(device.second.DeviceName);
        ids.push_back(device.second.ID);
    }
    // One row per device, columns AI, AO, DIO, read column after column.
    const size_t n = devices.size();
    std::vector<CStringEx> constructors(3 * n);
    size_t row = 0;
    for (const auto& device : devices) {
        CStringEx text;
        text.Format("eyetracker('%s','%s')", name.c_str(), device.second.ID.c_str());
        constructors[row++] = text;
    }

    boards.emplace_back("AdaptorName", name);
    boards.emplace_back("BoardNames", names, 1, n);
    boards.emplace_back("InstalledBoardIds", ids, 1, n);
    boards.emplace_back("ObjectConstructorName", constructors, n, 3);

    adaptor.emplace_back("ID", id);
    adaptor.emplace_back("FullName", vendor);
    adaptor.emplace_back("AdaptorVersion", "1.0");
    adaptor.emplace_back("DriverVersion", version);
    adaptor.emplace_back("IsOperational", active() ? 1.0 : 0.0);
}

void TrackerAdaptor::GetAIInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    TrackerDevice& record = ValidateTracker(devices, device);
    info.clear();
    info.emplace_back("AdaptorName", name);
    info.emplace_back("DeviceName", record.DeviceName);
    info.emplace_back("ID", record.ID);
    info.emplace_back("MaxSampleRate", record.MaxSampleRate);
    info.emplace_back("MinSampleRate", record.MinSampleRate);
    info.emplace_back("NativeDataType", "float");
    info.emplace_back("SubsystemType", "Software");
    info.emplace_back("VendorDriverDiscription", description);
    info.emplace_back("VendorDriverVersion", version);
}

bool TrackerAdaptor::CreateAITask(const CStringEx& device, uint64_t taskNumber)
{
    TrackerDevice& record = ValidateTracker(devices, device);
    // A number already in use keeps its task.
    if (record.tasks.count(taskNumber) == 0)
        record.tasks.emplace(taskNumber, make_task(record, taskNumber));
    return true;
}

void TrackerAdaptor::DeleteAITask(const CStringEx& device, uint64_t taskNumber)
{
    TrackerDevice& record = ValidateTracker(devices, device);
    record.tasks.erase(taskNumber);
}

AITask* TrackerAdaptor::GetAITask(const CStringEx& device, uint64_t taskNumber)
{
    TrackerDevice& record = ValidateTracker(devices, device);
    auto task = record.tasks.find(taskNumber);
    if (task == record.tasks.end())
        throw daq_error("Failure to find the requested AI task: %s Task%d", device.c_str(), static_cast<int>(taskNumber));
    return task->second.get();
}
