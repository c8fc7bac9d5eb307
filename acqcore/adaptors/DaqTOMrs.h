#pragma once

#include "NetworkTrackerAdaptor.h"

// The "tomrs" adaptor: a TOMrs tracker over TCP with XML commands.
class ACQCORE_API DaqTOMrs final : public NetworkTrackerAdaptor
{
public:
    DaqTOMrs();

protected:
    std::unique_ptr<AITask> make_task(TrackerDevice& device, uint64_t taskNumber) override;
};
