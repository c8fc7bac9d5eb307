#pragma once

#include <cstdint>
#include <vector>

#include "CStringEx.h"

// One entry of a task's event log.
struct Event
{
    CStringEx name;      // "Start", "Stop", "Trigger", ...
    double time = 0.0;   // an EventLogger::now() value
    uint64_t sample = 0; // sample number at which it happened
    int channel = 0;
    int trigger = 0;     // the trigger's number
};

// What eventreader hands back: the events and the task's trigger sample
// (all bits set: none).
struct Events
{
    std::vector<Event> events;
    uint64_t trigger = UINT64_MAX;
};
