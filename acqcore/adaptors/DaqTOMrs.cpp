#include "DaqTOMrs.h"

#include "TOMrs_Task.h"

DaqTOMrs::DaqTOMrs()
    : NetworkTrackerAdaptor("TOMrs EyeTracker", "tomrs", "ThomasRECORDING", "Thomas Oculus Motus research stationary",
                            "1.0", "tomrs")
{
}

std::unique_ptr<AITask> DaqTOMrs::make_task(TrackerDevice& device, uint64_t taskNumber)
{
    return std::make_unique<TOMrs_Task>(device, taskNumber);
}
