/*
 * Names the ISCAN adaptor to its base and makes each of its analog-input tasks an ISCAN_Task.
 */
#include "DaqISCAN.h"

#include "ISCAN_Task.h"

DaqISCAN::DaqISCAN()
    : NetworkTrackerAdaptor("ISCAN EyeTracker", "iscan", "ISCAN Inc.", "Data acQuisition and control softWare",
                            "1.21E", "iscan")
{
}

std::unique_ptr<AITask> DaqISCAN::make_task(TrackerDevice& device, uint64_t taskNumber)
{
    return std::make_unique<ISCAN_Task>(device, taskNumber);
}
