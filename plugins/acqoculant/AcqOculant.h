#pragma once

#include "TrackerAdaptor.h"

// The "oculant" adaptor: the Oculant tracker's eye data as GZX_Relay
// publishes them, fed by an OculantClient that the tasks start when none is
// attached to the tracker.
class AcqOculant final : public TrackerAdaptor
{
public:
    // The GZX_Relay version we are built against; a relay of another major
    // version leaves the adaptor inactive.
    static constexpr double SdkVersion = 295.111;

    AcqOculant();

protected:
    std::unique_ptr<AITask> make_task(TrackerDevice& device, uint64_t taskNumber) override;
};
