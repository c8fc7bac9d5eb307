#pragma once

#include "NetworkTrackerAdaptor.h"

// The "gzx2" adaptor: the Oculant tracker's eye data read straight from its
// Ethernet server.
class ACQCORE_API DaqGZX2 final : public NetworkTrackerAdaptor
{
public:
    DaqGZX2();

protected:
    std::unique_ptr<AITask> make_task(TrackerDevice& device, uint64_t taskNumber) override;
};
