#pragma once

#include "NetworkTrackerAdaptor.h"

// The "iscan" adaptor: eye positions from an ISCAN tracker over UDP.
class ACQCORE_API DaqISCAN final : public NetworkTrackerAdaptor
{
public:
    DaqISCAN();

protected:
    std::unique_ptr<AITask> make_task(TrackerDevice& device, uint64_t taskNumber) override;
};
