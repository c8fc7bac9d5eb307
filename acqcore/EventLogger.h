#pragma once

#include <vector>

#include "AcqcoreApi.h"
#include "Event.h"

// A task's event log and its trigger sample (all bits set: none yet). Not
// thread-safe by itself.
class ACQCORE_API EventLogger
{
public:
    static constexpr size_t NoTrigger = static_cast<size_t>(-1);

    EventLogger();
    EventLogger(const EventLogger& other);
    EventLogger& operator=(const EventLogger& other);

    virtual void eventmarker(CStringEx name, double time, size_t sample, int channel, int trigger);
    virtual void eventreader(Events& out, size_t from, size_t to);
    virtual void eventreader(Events& out);

    // Local standard time (daylight saving is not applied) as a MATLAB
    // serial day number.
    static double now();

protected:
    std::vector<Event> events;
    size_t triggerSample;
};
