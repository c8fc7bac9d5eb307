#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "AITask.h"
#include "CStringEx.h"

// The one device of a tracker adaptor, stored under the id "0". It owns the
// tasks created on it and gives them their rate limits.
struct TrackerDevice
{
    using TaskMap = std::map<uint64_t, std::unique_ptr<AITask>>;

    CStringEx DeviceName;
    CStringEx ID;
    double MaxSampleRate = 1000;
    double MinSampleRate = 1;
    TaskMap tasks;
};
