/*
 * Sets up the EyeLink tracker adaptor, gives each of its tasks an EyeLinkTask, and exports
 * CreateObject to construct it.
 */
#include "AcqEyeLink.h"

#include "EyeLinkTask.h"

AcqEyeLink::AcqEyeLink()
{
    initialise("EyeLink EyeTracker", "eyelink", "SR Research", "EyeLink SDK", "1.11.5", "eyelink");
    // The adaptor is active only when the device list is not empty.
    active_ = !devices.empty();
    virtualdevice_ = true;
}

std::unique_ptr<AITask> AcqEyeLink::make_task(TrackerDevice& device, uint64_t taskNumber)
{
    return std::make_unique<EyeLinkTask>(device, taskNumber);
}

extern "C" __declspec(dllexport) DaqAdaptor* CreateObject()
{
    return new AcqEyeLink();
}
