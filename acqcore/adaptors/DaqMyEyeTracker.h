#pragma once

#include "NetworkTrackerAdaptor.h"

// The "myeye" adaptor: a user-defined tracker sending comma-separated
// values over UDP or TCP.
class ACQCORE_API DaqMyEyeTracker final : public NetworkTrackerAdaptor
{
public:
    DaqMyEyeTracker();

protected:
    std::unique_ptr<AITask> make_task(TrackerDevice& device, uint64_t taskNumber) override;
};
