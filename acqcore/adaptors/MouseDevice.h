#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "AITask.h"
#include "CStringEx.h"

// One device of the "mouse" adaptor: "0" the system cursor with its
// buttons, "1" the subject window's touch slots.
struct MouseDevice
{
    using TaskMap = std::map<uint64_t, std::unique_ptr<AITask>>;

    CStringEx DeviceName;
    CStringEx ID;
    double MaxSampleRate = 1000;
    double MinSampleRate = 1;
    uint32_t Buttons = 0;
    uint64_t touchscreen = 0;
    TaskMap tasks;
};
