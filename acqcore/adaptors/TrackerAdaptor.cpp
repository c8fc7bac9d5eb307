/*
 * Implements the shared tracker adaptor. initialise stores the adaptor texts and creates the
 * single device record "0"; every task call first resolves the device name through ValidateTracker
 * and then works on that record's task map. Tasks come from the derived make_task and are owned by
 * unique_ptr in the map, so erasing an entry or clearing the map destroys the task.
 */
#include "TrackerAdaptor.h"

#include "DeviceRecords.h"
#include "ValidateTracker.h"
#include "daq_error.h"

TrackerAdaptor::TrackerAdaptor() = default;

TrackerAdaptor::~TrackerAdaptor()
{
    // When a derived destructor has already called it, the maps are empty and nothing more
    // happens.
    clear_devices();
}

void TrackerAdaptor::clear_devices()
{
    // Tasks first: each stops and ends its receive thread.
    for (auto& device : devices)
        device.second.tasks.clear();
    // Records go only after their task maps are empty, so no task outlives the device record it
    // holds a reference to.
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
    // operator[] creates the record on the first call; a later call overwrites its fields and
    // keeps its tasks.
    TrackerDevice& device = devices["0"];
    device.DeviceName = deviceName;
    device.ID = "0";
    // These limits bound the default rate a new task picks.
    device.MaxSampleRate = 1000;
    device.MinSampleRate = 1;
}

void TrackerAdaptor::GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor)
{
    ListBoards(boards, name, devices, "eyetracker");
    ListAdaptor(adaptor, id, vendor, version, active());
}

void TrackerAdaptor::GetAIInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    // The task number is ignored: the list depends only on the device.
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
    // The factory is passed as a lambda, so make_task runs only if CreateTaskOnce decides to build
    // a task for this number.
    CreateTaskOnce(record.tasks, taskNumber, [&] { return make_task(record, taskNumber); });
    // True whenever CreateTaskOnce returns without throwing.
    return true;
}

void TrackerAdaptor::DeleteAITask(const CStringEx& device, uint64_t taskNumber)
{
    TrackerDevice& record = ValidateTracker(devices, device);
    // Erasing destroys the task; an unknown number erases nothing.
    record.tasks.erase(taskNumber);
}

AITask* TrackerAdaptor::GetAITask(const CStringEx& device, uint64_t taskNumber)
{
    return FindAITask(ValidateTracker(devices, device).tasks, device, taskNumber);
}
