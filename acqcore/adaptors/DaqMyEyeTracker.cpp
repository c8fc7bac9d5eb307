/*
 * Fills the shared network-tracker adaptor with this tracker's names and texts and supplies the
 * factory that builds a MyEyeTrackerTask for each new task.
 */
#include "DaqMyEyeTracker.h"

#include "MyEyeTrackerTask.h"

DaqMyEyeTracker::DaqMyEyeTracker()
    : NetworkTrackerAdaptor("My EyeTracker", "myeye", "Morvant", "See the manual for the UDP/TCP packet format.", "1.0",
                            "myeye")
{
}

// Called by the base adaptor whenever a task is made on one of its device records.
std::unique_ptr<AITask> DaqMyEyeTracker::make_task(TrackerDevice& device, uint64_t taskNumber)
{
    return std::make_unique<MyEyeTrackerTask>(device, taskNumber);
}
