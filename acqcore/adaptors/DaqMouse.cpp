/*
 * Builds the mouse adaptor's two fixed records, "0" for the cursor and "1" for touch, and answers
 * every task call on the record that ValidateTracker finds for the device id. Tasks sit in each
 * record's tasks map keyed by task number, and CreateTaskOnce is handed a factory that builds a
 * MouseTask from the record. The destructor empties every map before the records go.
 */
#include "DaqMouse.h"

#include "DeviceRecords.h"
#include "MouseTask.h"
#include "ValidateTracker.h"

DaqMouse::DaqMouse()
{
    virtualdevice_ = true;
    active_ = Init();
}

DaqMouse::~DaqMouse()
{
    // Tasks go first while every record still exists, since each task was built from its record.
    for (auto& device : devices)
        device.second.tasks.clear();
    devices.clear();
}

bool DaqMouse::Init()
{
    id = "mouse / touchscreen";
    name = "mouse";
    vendor = "Windows";
    description = "Mice and other pointing devices";
    version = "";

    // operator[] makes a default record under the key, which the following lines fill in.
    MouseDevice& mouse = devices["0"];
    mouse.DeviceName = "mouse";
    mouse.ID = "0";
    mouse.Buttons = 2;
    MouseDevice& touch = devices["1"];
    touch.DeviceName = "touchscreen";
    touch.ID = "1";
    touch.touchscreen = 1;
    // Always true here because two records were just added, so this adaptor is always active.
    return !devices.empty();
}

void DaqMouse::GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor)
{
    ListBoards(boards, name, devices, "pointingdevice");
    ListAdaptor(adaptor, id, vendor, version, active());
}

void DaqMouse::GetAIInfo(const CStringEx& device, uint64_t, std::vector<Property>& info)
{
    MouseDevice& record = ValidateTracker(devices, device);
    ListPointingInfo(info, name, record, description, version);
}

bool DaqMouse::CreateAITask(const CStringEx& device, uint64_t taskNumber)
{
    MouseDevice& record = ValidateTracker(devices, device);
    // The lambda captures record by reference; the task is built on the record that
    // ValidateTracker returned.
    CreateTaskOnce(record.tasks, taskNumber, [&] { return std::make_unique<MouseTask>(record, taskNumber); });
    return true;
}

void DaqMouse::DeleteAITask(const CStringEx& device, uint64_t taskNumber)
{
    // Erasing a task number that is not in the map does nothing.
    ValidateTracker(devices, device).tasks.erase(taskNumber);
}

AITask* DaqMouse::GetAITask(const CStringEx& device, uint64_t taskNumber)
{
    return FindAITask(ValidateTracker(devices, device).tasks, device, taskNumber);
}
