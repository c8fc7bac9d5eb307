#pragma once

#include "TrackerAdaptor.h"

// The "eyelink" adaptor: eye positions of an SR Research EyeLink tracker
// through its client library eyelink_core.
class AcqEyeLink final : public TrackerAdaptor
{
public:
    AcqEyeLink();

protected:
    std::unique_ptr<AITask> make_task(TrackerDevice& device, uint64_t taskNumber) override;
};
