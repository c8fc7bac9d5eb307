#pragma once

#include <cstdint>
#include <vector>

#include "AcqcoreApi.h"
#include "Event.h"

// A task's event log and its trigger sample (all bits set: none yet). Not
// thread-safe by itself. Sample numbers count from the start of acquisition
// and are 64-bit in both words.
class ACQCORE_API EventLogger
{
public:
    static constexpr uint64_t NoTrigger = UINT64_MAX;

    EventLogger();
    EventLogger(const EventLogger& other);
    EventLogger& operator=(const EventLogger& other);

    virtual void eventmarker(CStringEx name, double time, uint64_t sample, int channel, int trigger);
    virtual void eventreader(Events& out, uint64_t from, uint64_t to);
    virtual void eventreader(Events& out);

    // Local standard time (daylight saving is not applied) as a MATLAB
    // serial day number.
    static double now();

protected:
    std::vector<Event> events;
    uint64_t triggerSample;
};
