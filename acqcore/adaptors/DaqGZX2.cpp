/*
 * Names the GZX2 adaptor to its base and makes each of its analog-input tasks a GZX2_Task.
 */
#include "DaqGZX2.h"

#include "GZX2_Task.h"

DaqGZX2::DaqGZX2()
    : NetworkTrackerAdaptor("Oculant EyeTracker GZX2", "gzx2", "Tervane Research", "GZX2 Ethernet Interface", "1.0",
                            "GZX2")
{
}

std::unique_ptr<AITask> DaqGZX2::make_task(TrackerDevice& device, uint64_t taskNumber)
{
    return std::make_unique<GZX2_Task>(device, taskNumber);
}
