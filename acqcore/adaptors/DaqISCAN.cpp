#include "DaqISCAN.h"

#include "ISCAN_Task.h"

DaqISCAN::DaqISCAN()
{
    if (winsock_.started())
        initialise("ISCAN EyeTracker", "iscan", "ISCAN Inc.", "Data acQuisition and control softWare", "1.21E", "iscan");
    active_ = winsock_.started() && !devices.empty();
    virtualdevice_ = true;
}

DaqISCAN::~DaqISCAN()
{
    // The tasks' sockets go before our Winsock reference does.
    clear_devices();
}

std::unique_ptr<AITask> DaqISCAN::make_task(TrackerDevice& device, uint64_t taskNumber)
{
    return std::make_unique<ISCAN_Task>(device, taskNumber);
}
